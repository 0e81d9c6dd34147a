#!/bin/bash
# Plays the screen reader's test game (ui/tests/tst_atspi.py) with Orca running beside it, at a
# pace a listener can follow and with the opponent's own pause, and prints what Orca would have
# said: its debug log keeps every «SPEECH OUTPUT» even without a speech server. Needs the
# packages of tst_atspi (scripts/common.sh) and orca.
#   tools/orca-trial.sh BUILD_DIR > speech.txt
set -eu
build=${1:?build directory}
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/home"
HOME="$tmp/home" VELTARIN_ATSPI_PACE=0.8 VELTARIN_ATSPI_THINK_MS=700 \
    VELTARIN_ATSPI_READER="orca --debug-file=$tmp/orca.log" \
    "$here/../ui/tests/tst_atspi.sh" "$build/ui/tests/atspi_windows" \
    "$here/../ui/tests/tst_atspi.py" >&2
sed -n "s/^.* - SPEECH OUTPUT: '\(.*\)'{.*$/\1/p" "$tmp/orca.log"
