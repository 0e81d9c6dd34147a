#!/bin/bash
# Photographs the real window for playing the computer under Xvfb, as it opens, with the
# settings of a fresh user (the strongest level chosen) and a month of games in the record
# (tools/seed-record.py); with `statistics`, the statistics window that «Статистика» opens instead.
# Needs xvfb, xdotool, ImageMagick and sqlite3.
#   tools/screenshot-solo.sh BUILD_DIR OUT_FILE [statistics]
# Run it inside a display:
#   xvfb-run -a -s "-screen 0 800x600x24" tools/screenshot-solo.sh build docs/solo.png
#   xvfb-run -a -s "-screen 0 800x600x24" tools/screenshot-solo.sh build docs/statistics.png statistics
set -eu
build=${1:?build directory}
out=${2:?output file}
what=${3:-window}
here=$(dirname "$0")
. "$here/screenshot-lib.sh"

mkdir -p "$XDG_DATA_HOME/veltarin"
"$here/seed-record.py" | sqlite3 "$XDG_DATA_HOME/veltarin/games.sqlite"
"$build/ui/veltarin-solo" --client /bin/true --opponent /bin/false &
solo=$!
trap 'kill $solo 2>/dev/null || true; rm -rf "$shot_home"' EXIT

find_window win "Вельтарин - Игра с компьютером"
sleep 0.5
if [ "$what" = statistics ]; then
    # «Статистика» is the first button of the bottom row, at the window's left.
    xdotool mousemove --sync $((X + 45)) $((Y + HEIGHT - 22)) click 1
    find_window win "Вельтарин - Статистика"
    xdotool windowmove --sync "$win" 0 0
    sleep 0.5
fi
shoot_window "$win" "$out"
