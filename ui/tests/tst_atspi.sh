#!/bin/bash
# Runs tst_atspi.py against atspi_windows the way a screen reader meets the game: on a display of
# its own (Xvfb), in a D-Bus session of its own with the AT-SPI bus launcher, and with Qt's
# accessibility bridge on (QT_LINUX_ACCESSIBILITY_ALWAYS_ON). Where any of these is missing it
# says so and exits 77, which CTest counts as skipped, never as passed.
#
#   tst_atspi.sh ATSPI_WINDOWS TST_ATSPI_PY
#
# For a person's look (tools/orca-trial.sh), not for CI: VELTARIN_ATSPI_READER, a command, runs
# a screen reader beside the test on the same display and bus; VELTARIN_ATSPI_THINK_MS is the
# opponent's pause (atspi_windows' argument).
set -u
windows=${1:?the atspi_windows program}
script=${2:?tst_atspi.py}
launcher=/usr/libexec/at-spi-bus-launcher
# Debian's own Python, where python3-pyatspi installs, whatever else is first on the PATH.
python=/usr/bin/python3

skip() {
    echo "SKIP: $*"
    exit 77
}

if [ "${VELTARIN_ATSPI_INSIDE:-}" != 1 ]; then
    command -v Xvfb >/dev/null || skip "no Xvfb (package xvfb)"
    command -v dbus-run-session >/dev/null || skip "no dbus-run-session (package dbus)"
    [ -x "$launcher" ] || skip "no AT-SPI bus launcher (package at-spi2-core)"
    "$python" -c 'import pyatspi; pyatspi.Registry' 2>/dev/null || skip "no pyatspi (package python3-pyatspi)"
    exec env VELTARIN_ATSPI_INSIDE=1 dbus-run-session -- "$0" "$@"
fi

tmp=$(mktemp -d)
pids=()
cleanup() {
    exec 3>&- # closes the windows' standard input: they quit
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT

# A display of our own: Xvfb picks a free number and writes it to the descriptor.
Xvfb -displayfd 5 -screen 0 900x480x24 -nolisten tcp 5>"$tmp/display" 2>"$tmp/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.1; done
[ -s "$tmp/display" ] || skip "Xvfb did not start: $(tail -n 3 "$tmp/xvfb.log")"
export DISPLAY=":$(cat "$tmp/display")"

# The accessibility bus, as a desktop session starts it.
"$launcher" --launch-immediately >"$tmp/launcher.log" 2>&1 &
pids+=($!)
bus=""
for _ in $(seq 100); do
    bus=$(dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus \
        org.a11y.Bus.GetAddress 2>/dev/null | tr -d ' ')
    [ -n "$bus" ] && break
    sleep 0.1
done
[ -n "$bus" ] || skip "the AT-SPI bus did not start: $(tail -n 3 "$tmp/launcher.log")"

export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1
unset QT_ACCESSIBILITY_OFF
mkfifo "$tmp/in"
"$windows" ${VELTARIN_ATSPI_THINK_MS:-} <"$tmp/in" >"$tmp/windows.out" 2>"$tmp/windows.err" &
windows_pid=$!
pids+=($windows_pid)
exec 3>"$tmp/in"
for _ in $(seq 300); do grep -q '^ready' "$tmp/windows.out" && break; sleep 0.1; done
if ! grep -q '^ready' "$tmp/windows.out"; then
    echo "the windows did not show:"
    cat "$tmp/windows.err"
    exit 1
fi

if [ -n "${VELTARIN_ATSPI_READER:-}" ]; then
    $VELTARIN_ATSPI_READER 3>&- >"$tmp/reader.log" 2>&1 &
    pids+=($!)
    sleep 4 # it finds the windows and says so first
fi
"$python" "$script"
status=$?
[ -n "${VELTARIN_ATSPI_READER:-}" ] && sleep 3 # the reader's last words
# The windows quit when their input closes, and must do so cleanly: taking the interfaces down
# with the boards is part of what is tested (the sanitizer build reports its faults there).
exec 3>&-
for _ in $(seq 600); do kill -0 "$windows_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$windows_pid" 2>/dev/null; then
    echo "the windows did not quit"
    status=1
else
    wait "$windows_pid"
    quit=$?
    if [ $quit -ne 0 ]; then
        echo "the windows quit with status $quit"
        status=1
    fi
fi
if [ $status -ne 0 ]; then
    echo "--- the windows' standard error:"
    cat "$tmp/windows.err"
fi
exit $status
