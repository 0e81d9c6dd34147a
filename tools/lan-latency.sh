#!/bin/bash
# Measures, against the real responders, how soon a host window appears in a client window's list
# of hosts after it opens, how soon it leaves the list after it closes, and the CPU an idle client
# window uses over a while, with a host in its list and without a system bus. Two machines of a
# LAN as the LAN test makes them (tools/lan-machines.sh). Root only.
#   tools/lan-latency.sh BUILD_DIR [TRIALS [IDLE_SECONDS]]      (defaults: 10 trials, 60 s)
# Times are the wall clock's ($EPOCHREALTIME) as this script reads the programs' lines, polled
# every 10 ms: each figure may be up to about 20 ms late. The CPU is the client process's own
# time on a CPU (/proc/PID/schedstat, in nanoseconds), after 5 s to settle.
set -eu
build=$(cd "${1:?build directory}" && pwd)
trials=${2:-10}
idle=${3:-60}
port=41000
. "$(dirname "$0")/lan-machines.sh"

start_lan lan-a 10.77.0.1/24 lan-b 10.77.0.2/24
# The client as a player drives it, from standard input: it says each change of its list.
# holds FIFO: a writer that keeps FIFO open until killed (pid in $holder), and is no program's fd.
holds() {
    sleep infinity >"$1" &
    holder=$!
    lan_pids+=($holder)
}
mkfifo "$lan_tmp/client.in"
holds "$lan_tmp/client.in"
client_holder=$holder
start_inside lan_b "$build/tests/lan/lan_client" "$port" <"$lan_tmp/client.in" \
    >"$lan_tmp/client.out" 2>/dev/null

wait_line "$lan_tmp/client.out" 0 '^rows' >/dev/null

lines() { wc -l <"$1"; }
ms() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.0f", (b - a) * 1000 }'; }
no_fleet=$(printf '0%.0s' {1..100}) # placed after a connection, which never comes

# The host window on lan_a, until its standard input (held by host_holder) closes.
start_host() {
    rm -f "$lan_tmp/host.in"
    mkfifo "$lan_tmp/host.in"
    holds "$lan_tmp/host.in"
    host_holder=$holder
    : >"$lan_tmp/host.out"
    start_inside lan_a "$build/ui/tests/host_player" "$port" "$no_fleet" "" after-connect \
        <"$lan_tmp/host.in" >"$lan_tmp/host.out" 2>/dev/null
    host_pid=$started

}

echo "trial  appears after the window is shown  (after its start)  leaves after it closes"
appear=()
leave=()
for trial in $(seq "$trials"); do
    from=$(lines "$lan_tmp/client.out")
    begun=$EPOCHREALTIME
    start_host
    shown=$(wait_line "$lan_tmp/host.out" 0 '^listening')
    seen=$(wait_line "$lan_tmp/client.out" "$from" '^rows .*10\.77\.0\.1')
    sleep 1
    from=$(lines "$lan_tmp/client.out")
    closed=$EPOCHREALTIME
    kill "$host_holder"
    gone=$(wait_line "$lan_tmp/client.out" "$from" '^rows$')
    wait "$host_pid" 2>/dev/null || true
    appear+=("$(ms "$shown" "$seen")")
    leave+=("$(ms "$closed" "$gone")")
    printf '%5d  %26s ms  %14s ms  %19s ms\n' "$trial" "${appear[-1]}" "$(ms "$begun" "$seen")" \
        "${leave[-1]}"
    sleep 1
done
summary() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END {
    printf "median %d ms, max %d ms over %d trials", v[int((NR + 1) / 2)], v[NR], NR }'; }
echo "appears: $(summary "${appear[@]}")"
echo "leaves:  $(summary "${leave[@]}")"

cpu_of() { # PID SECONDS
    local before after
    sleep 5
    before=$(cut -d' ' -f1 "/proc/$1/schedstat")
    sleep "$2"
    after=$(cut -d' ' -f1 "/proc/$1/schedstat")
    awk -v ns=$((after - before)) -v s="$2" \
        'BEGIN { printf "%.1f ms of CPU in %d s (%.4f %%)", ns / 1e6, s, ns / 1e7 / s }'
}
kill "$client_holder" # the driver's own look at its window would count; the product's client now
start_host
wait_line "$lan_tmp/host.out" 0 '^listening' >/dev/null
start_inside lan_b "$build/ui/veltarin-client" >/dev/null 2>&1
echo "idle client window, a host in its list: $(cpu_of "$started" "$idle")"
kill "$started"
start_inside lan_b env DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent \
    "$build/ui/veltarin-client" >/dev/null 2>&1
echo "idle client window, no system bus:      $(cpu_of "$started" "$idle")"
