#!/bin/sh
# The launcher for playing alone, run against stand-ins for the window and the opponent (so no
# port is bound): it passes the opponent loopback port 1000, never runs it as root, stops it when
# the window closes, keeps quiet when the port is served already, and reports any other failure.
# Usage: check-solo.sh LAUNCHER
set -eu
launcher=$1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# As root the launcher runs the opponent as nobody, who must be able to run the stand-in.
chmod 755 "$work"
fail() {
    echo "FAIL: $*"
    exit 1
}

# The window stays open long enough for the opponent to start, and closes with status 3.
cat >"$work/client" <<'SCRIPT'
#!/bin/sh
sleep 0.5
echo "client ran"
exit 3
SCRIPT
# The opponent that binds the port: it says who it is and waits to be stopped.
cat >"$work/listening" <<'SCRIPT'
#!/bin/sh
echo "opponent $$ as $(id -un): $*"
exec sleep 60
SCRIPT
# The opponent's two failures to bind, with its own lines and its status 2.
cat >"$work/port-in-use" <<'SCRIPT'
#!/bin/sh
echo "veltarin-opponent: cannot listen on 127.0.0.1 port 1000: the port is in use by another program" >&2
exit 2
SCRIPT
cat >"$work/no-right" <<'SCRIPT'
#!/bin/sh
echo "veltarin-opponent: cannot listen on 127.0.0.1 port 1000: permission denied" >&2
exit 2
SCRIPT
chmod 755 "$work"/client "$work"/listening "$work"/port-in-use "$work"/no-right

# run OPPONENT: the launcher's status, output and errors land in $status, $work/out, $work/err.
run() {
    status=0
    sh "$launcher" --client "$work/client" --opponent "$work/$1" >"$work/out" 2>"$work/err" ||
        status=$?
    [ "$status" -eq 3 ] || fail "with the $1 opponent the launcher exited $status, not the window's 3"
    grep -qx "client ran" "$work/out" || fail "with the $1 opponent the window did not run"
}

run listening
[ ! -s "$work/err" ] || fail "a running opponent made the launcher say: $(cat "$work/err")"
line=$(grep '^opponent ' "$work/out") || fail "the opponent did not start: $(cat "$work/out")"
case $line in
*": --listen 127.0.0.1 --port 1000") ;;
*) fail "the opponent was not told loopback port 1000: $line" ;;
esac
if [ "$(id -u)" -eq 0 ]; then
    case $line in
    *" as nobody:"*) ;;
    *) fail "started as root, the launcher did not run the opponent as nobody: $line" ;;
    esac
fi
pid=${line#opponent }
pid=${pid%% *}
! kill -0 "$pid" 2>/dev/null || fail "the opponent $pid still runs after the window closed"

run port-in-use
[ ! -s "$work/err" ] || fail "a port served already made the launcher say: $(cat "$work/err")"

run no-right
grep -q "permission denied" "$work/err" || fail "the opponent's own line was not shown: $(cat "$work/err")"
grep -q "did not start" "$work/err" || fail "the launcher did not say the opponent is missing"

echo "the launcher starts, stops and reports the opponent as it should"
