#!/bin/bash
# Photographs the real window for playing the computer under Xvfb, as it opens, with the
# settings of a fresh user (the strongest level chosen). Needs xvfb, xdotool and ImageMagick.
#   tools/screenshot-solo.sh BUILD_DIR OUT_FILE
# Run it inside a display: xvfb-run -a -s "-screen 0 640x480x24" tools/screenshot-solo.sh build docs/solo.png
set -eu
build=${1:?build directory}
out=${2:?output file}

home=$(mktemp -d)
XDG_CONFIG_HOME=$home "$build/ui/veltarin-solo" --client /bin/true --opponent /bin/false &
solo=$!
trap 'kill $solo 2>/dev/null || true; rm -rf "$home"' EXIT

win=$(xdotool search --sync --name "Вельтарин - Игра с компьютером" | head -n1)
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$win")" # X, Y, WIDTH, HEIGHT
import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$out"
