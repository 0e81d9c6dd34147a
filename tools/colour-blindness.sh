#!/bin/bash
# The late-game picture of the host window beside the client, from the real programs under Xvfb
# (tools/screenshot-host.sh late), as it is and as people with protanopia and deuteranopia see
# it (tools/simulate-colour-blindness.py): every state of a cell must stay told apart.
#   tools/colour-blindness.sh BUILD_DIR OUT_FILE     (e.g. docs/colour-blindness.png)
# Needs xvfb, xauth, xdotool, ImageMagick, python3-numpy and python3-pil.
set -eu
build=${1:?build directory}
out=${2:?output file}
here=$(dirname "$0")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
xvfb-run -a -s "-screen 0 840x480x24" "$here/screenshot-host.sh" "$build" "$tmp/late.png" late
/usr/bin/python3 "$here/simulate-colour-blindness.py" "$tmp/late.png" "$out"
