# Sourced by the tools that need a LAN with real responders: two machines as the LAN test makes
# them (tests/support/in-namespace.sh), network, mount, process and UTS namespaces of their own, each
# with its own system bus and avahi-daemon, joined by a veth pair. Root only. Every process the
# tools start is killed when they exit, and the namespaces go with their processes.
#   start_lan NAME_A ADDRESS_A NAME_B ADDRESS_B      machines lan_a and lan_b, each running
#                                                    "sleep infinity" until the tool ends
#   inside lan_a|lan_b COMMAND...                    runs COMMAND on a machine, offscreen
#   start_inside lan_a|lan_b COMMAND...              the same in the background, pid in $started
#   wait_line FILE FROM PATTERN                      waits for a line of FILE past line FROM
#                                                    that matches PATTERN, prints the time
[ "$(id -u)" = 0 ] || { echo "${0##*/}: needs root, for the namespaces" >&2; exit 1; }
lan_helper=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tests/support/in-namespace.sh
lan_tmp=$(mktemp -d)
lan_pids=()
lan_cleanup() {
    kill -KILL "${lan_pids[@]}" 2>/dev/null || true
    wait 2>/dev/null || true
    [ -n "${LAN_KEEP:-}" ] && echo "kept $lan_tmp" >&2 || rm -rf "$lan_tmp"
}
trap lan_cleanup EXIT

wait_line() {
    local file=$1 from=$2 pattern=$3 deadline=$((SECONDS + 60))
    while ! tail -n +"$((from + 1))" "$file" | grep -qE "$pattern"; do
        if [ $SECONDS -ge $deadline ]; then
            echo "${0##*/}: no \"$pattern\" in $file" >&2
            kill -TERM $$
            return 1
        fi
        sleep 0.01
    done
    echo "$EPOCHREALTIME"
}

start_machine() { # VARIABLE HOSTNAME ADDRESS
    mkfifo "$lan_tmp/$1.in"
    setpriv --pdeathsig KILL unshare --net --mount --pid --uts --fork --kill-child --mount-proc \
        "$lan_helper" "$2" "$3" avahi -- sleep infinity <"$lan_tmp/$1.in" >"$lan_tmp/$1.out" \
        2>"$lan_tmp/$1.err" &
    lan_pids+=($!)
    printf -v "$1_pid" %s $!
    local fd
    exec {fd}>"$lan_tmp/$1.in"
    printf -v "$1_in" %s "$fd"
}

start_lan() {
    start_machine lan_a "$1" "$2"
    start_machine lan_b "$3" "$4"
    wait_line "$lan_tmp/lan_a.out" 0 '^namespace' >/dev/null
    wait_line "$lan_tmp/lan_b.out" 0 '^namespace' >/dev/null
    nsenter --target "$lan_a_pid" --net ip link add vlt0 type veth peer name vlt0 \
        netns "$lan_b_pid"
    echo go >&"$lan_a_in"
    echo go >&"$lan_b_in"
    wait_line "$lan_tmp/lan_a.out" 0 '^ready' >/dev/null
    wait_line "$lan_tmp/lan_b.out" 0 '^ready' >/dev/null
    sleep 2 # both responders done with their own names
}

# The machine's name counts on lan_a, where the hosts run; the client on lan_b keeps this
# machine's, which the X display's authority names.
lan_enter() { # lan_a|lan_b
    local pid_var=$1_pid
    lan_nsenter=(nsenter --target "${!pid_var}" --net --mount)
    [ "$1" = lan_a ] && lan_nsenter+=(--uts)
    lan_nsenter+=(-- env -u DBUS_SYSTEM_BUS_ADDRESS QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}")
}
inside() {
    lan_enter "$1"
    shift
    "${lan_nsenter[@]}" "$@"
}
# start_inside lan_a|lan_b COMMAND...: in the background, its pid (the command's own: nsenter and
# env exec it) in $started; killed when the tool ends.
start_inside() {
    lan_enter "$1"
    shift
    # Standard input as the caller gave it: a background job's would be /dev/null.
    "${lan_nsenter[@]}" "$@" <&0 &
    started=$!
    lan_pids+=($started)
}
