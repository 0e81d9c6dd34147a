#!/bin/bash
# Photographs the real client under Xvfb, right after start and with a classic fleet placed by
# mouse clicks (xdotool), as the player would see it. Needs xvfb, xauth, xdotool and ImageMagick.
#   tools/screenshot.sh BUILD_DIR OUT_DIR     (writes OUT_DIR/after-load.png, OUT_DIR/placed.png)
# Run it inside a display: xvfb-run -s "-screen 0 640x480x24" tools/screenshot.sh build docs/tmp
set -eu
build=${1:?build directory}
out=${2:?output directory}
mkdir -p "$out"

"$build/ui/veltarin-client" &
client=$!
trap 'kill $client 2>/dev/null || true' EXIT

win=$(xdotool search --sync --name "Вельтарин - Клиент" | head -n1)
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$win")" # X, Y, WIDTH, HEIGHT

shoot() { import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$1"; }
shoot "$out/after-load.png"

# The own board's top-left corner in the window, and the first pixel of each cell (16.1 px a unit).
board_x=8
board_y=104
cell_px() { echo $(( ($1 - 1) * 161 / 10 + 8 )); }

# One ship of four, two of three, three of two, four singles; no two cells touch at a corner.
fleet="2,2 3,2 4,2 5,2  7,2 8,2 9,2  2,4 2,5 2,6  4,4 5,4  7,4 7,5  9,4 9,5  4,8 6,7 8,9 10,7"
for cell in $fleet; do
    cx=${cell%,*}
    cy=${cell#*,}
    xdotool mousemove --window "$win" $((board_x + $(cell_px "$cx"))) $((board_y + $(cell_px "$cy"))) click 1
    sleep 0.05
done
xdotool mousemove --window "$win" 300 380 # the pointer off the boards
sleep 0.5
shoot "$out/placed.png"
