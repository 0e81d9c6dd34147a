#!/bin/sh
# The inside of one test namespace, run as its first process by
#   unshare --net --mount --pid --uts --fork --kill-child --mount-proc in-namespace.sh ...
# so that every daemon started here dies with it and nothing it mounts is seen outside.
#
#   in-namespace.sh HOSTNAME ADDRESS/PREFIX SERVICES -- COMMAND [ARGUMENT...]
#
# SERVICES: "avahi" (a system bus and an avahi-daemon), "bus" (the bus alone) or "none".
# It names the machine HOSTNAME, gives the namespace a /run of its own, prints "namespace" and
# waits for a line on standard input: by then the caller has put the veth end "vlt0" here. It
# gives vlt0 ADDRESS, starts the services, prints "ready" and runs COMMAND with the rest of
# standard input. Its status is COMMAND's; 3 when the namespace could not be set up.
set -u
name=$1 address=$2 services=$3
shift 3
[ "${1:-}" = "--" ] && shift
here=$(cd "$(dirname "$0")" && pwd)

fail() { echo "in-namespace: $*" >&2; exit 3; }

hostname "$name" || fail "cannot set the host name"
mount -t tmpfs -o mode=755 veltarin-run /run || fail "cannot mount /run"
mkdir -p /run/dbus /run/avahi-daemon /run/veltarin-test
ip link set lo up || fail "cannot bring up lo"
echo namespace
read -r _ || fail "no go-ahead on standard input"
ip link show vlt0 >/dev/null 2>&1 || fail "no vlt0 in the namespace"
ip addr add "$address" dev vlt0 && ip link set vlt0 up || fail "cannot configure vlt0"

wait_for() { # wait_for TENTHS COMMAND...: retries COMMAND every tenth of a second
    tries=$1
    shift
    while ! "$@" >/dev/null 2>&1; do
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || return 1
        sleep 0.1
    done
}

if [ "$services" != none ]; then
    dbus-daemon --config-file="$here/system-bus.conf" --fork --nopidfile ||
        fail "cannot start dbus-daemon"
    wait_for 100 test -S /run/dbus/system_bus_socket || fail "no system bus socket"
fi
if [ "$services" = avahi ]; then
    # The responder's own name for the machine follows its address, so that two machines of one
    # HOSTNAME, which a test of a name taken twice makes, do not fight over their address records.
    ip=${address%/*}
    cat >/run/veltarin-test/avahi-daemon.conf <<CONF
[server]
host-name=machine-$(echo "$ip" | tr . -)
use-ipv4=yes
use-ipv6=yes
allow-interfaces=vlt0
enable-dbus=yes
ratelimit-interval-usec=1000000
ratelimit-burst=1000
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
[reflector]
[rlimits]
CONF
    avahi-daemon --file=/run/veltarin-test/avahi-daemon.conf --no-drop-root --no-chroot \
        --no-rlimits --daemonize 2>/run/veltarin-test/avahi.log || fail "cannot start avahi-daemon"
    wait_for 100 avahi-daemon --check || fail "avahi-daemon did not start"
fi
echo ready
"$@"
