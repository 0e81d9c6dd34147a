#!/bin/bash
# Photographs the real client under Xvfb, right after start and with a classic fleet placed by
# mouse clicks (xdotool), as the player would see it. Needs xvfb, xauth, xdotool and ImageMagick.
#   tools/screenshot.sh BUILD_DIR OUT_DIR     (writes OUT_DIR/after-load.png, OUT_DIR/placed.png)
# Run it inside a display: xvfb-run -s "-screen 0 640x480x24" tools/screenshot.sh build docs/tmp
set -eu
build=${1:?build directory}
out=${2:?output directory}
mkdir -p "$out"
. "$(dirname "$0")/screenshot-lib.sh"

"$build/ui/veltarin-client" &
client=$!
trap 'kill $client 2>/dev/null || true; rm -rf "$shot_home"' EXIT

find_window win "Вельтарин - Клиент"
sleep 0.5
shoot_window "$win" "$out/after-load.png"

place "$win" "$client_fleet"
xdotool mousemove --window "$win" 300 380 # the pointer off the boards
sleep 0.5
shoot_window "$win" "$out/placed.png"
