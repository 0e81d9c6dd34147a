#!/bin/bash
# Photographs the real host window beside the real client under Xvfb, mid-game: both fleets placed
# by mouse clicks (xdotool), the client connected to the host on 127.0.0.1, and a few shots fired
# each way, as the two players would see their windows. Needs xvfb, xauth, xdotool and ImageMagick.
#   tools/screenshot-host.sh BUILD_DIR OUT_FILE [late]    (e.g. docs/host-and-client.png)
# With `late` the game goes on to a late stage: sunk ships, a wounded one and runs of misses on
# every board, the picture that tools/colour-blindness.sh simulates.
# Run it inside a display wide enough for both windows:
#   xvfb-run -a -s "-screen 0 840x480x24" tools/screenshot-host.sh build docs/host-and-client.png
# The two programs meet on port 1000, the product's port. Run as root, the script plays in a
# network namespace of its own, so that its port 1000 is no other program's, with a home-network
# address, 192.168.0.2, for the host to show; otherwise the host needs the right to bind the port
# (see the README), the port must be free, and the host shows this machine's own address.
set -eu
build=${1:?build directory}
out=${2:?output file}
stage=${3:-mid}

if [ "$(id -u)" = 0 ] && [ -z "${VELTARIN_SHOT_NETNS:-}" ]; then
    exec unshare -n env VELTARIN_SHOT_NETNS=1 sh -c \
        'ip link set lo up && ip addr add 192.168.0.2/24 dev lo && exec "$0" "$@"' "$0" "$@"
fi

. "$(dirname "$0")/screenshot-lib.sh"
tmp=$(mktemp -d)
pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true; rm -rf "$tmp" "$shot_home"' EXIT

# Starts a program and finds its window, moved to (x, 0) of the screen: without a window manager
# every window opens at the top-left corner.
open_window() { # variable program title x
    "$2" >/dev/null &
    pids+=($!)
    find_window "$1" "$3"
    xdotool windowmove "${!1}" "$4" 0
}
open_window host "$build/ui/veltarin-server" "Вельтарин - Сервер" 0
open_window client "$build/ui/veltarin-client" "Вельтарин - Клиент" 440
sleep 0.5

# Shots with time for the host's paced writes to arrive.
fire() { # window shots
    for cell in $2; do
        click_cell "$1" 192 "$cell"
        sleep 0.6
    done
}

# Each fleet: one ship of four, two of three, three of two, four singles; no two cells touch at a
# corner.
place "$host" "1,1 1,2 1,3 1,4  3,1 4,1 5,1  10,3 10,4 10,5  3,6 4,6  7,1 8,1  6,9 7,9  3,3 8,6 1,8 10,10"
place "$client" "$client_fleet"

# The friend types the address the host's window shows and connects; the host's "Ready" and
# board follow.
address=$(ip -4 -o addr show scope global | awk '{ sub("/.*", "", $4); print $4; exit }')
xdotool mousemove --window "$client" 176 321 click 1
xdotool key ctrl+a
xdotool type --delay 30 "${address:-127.0.0.1}"
xdotool mousemove --window "$client" 180 284 click 1
sleep 1.5

# The client misses; the host wounds a ship of four and misses; the client wounds the host's ship
# of four and misses; the host sinks a single and misses; the client sinks a single and misses.
fire "$client" "5,5"
fire "$host" "3,2 4,2 6,5"
fire "$client" "1,1 1,2 2,8"
fire "$host" "4,8 8,8"
fire "$client" "3,3 7,7"
if [ "$stage" = late ]; then
    # The host misses beside its earlier miss; the client sinks the host's ship of three and
    # misses beside its first miss; the host misses once more into that run; the client wounds
    # the ship down the right edge and misses; the host wounds a ship of three and misses; the
    # client sinks a single and misses; the host sinks the client's ship of three down column 2.
    fire "$host" "6,6"
    fire "$client" "3,1 4,1 5,1 6,5"
    fire "$host" "7,6"
    fire "$client" "10,3 10,4 4,5"
    fire "$host" "7,2 8,2 8,3"
    fire "$client" "8,6 9,9"
    fire "$host" "2,4 2,5 2,6 3,5"
fi
xdotool mousemove 420 460 # the pointer off both windows
sleep 0.5

shoot_window "$host" "$tmp/host.png"
shoot_window "$client" "$tmp/client.png"

# Side by side with each window's caption above it, since no window manager draws title bars.
montage -font DejaVu-Sans -pointsize 13 -label "Вельтарин - Сервер" "$tmp/host.png" \
    -label "Вельтарин - Клиент" "$tmp/client.png" -tile 2x1 -geometry +10+6 \
    -background white "$out"
