#!/bin/bash
# Photographs the real client's list of the hosts on its LAN under Xvfb: the client on one machine
# of a LAN with real responders (tools/lan-machines.sh), the real host window on the other,
# announcing itself as Саша's on kitchen-pc, and beside it a second host in a game published with
# avahi-publish; the list opened with the Down key in «IP сервера». Needs root, xvfb, xauth,
# xdotool, ImageMagick and avahi-utils.
#   xvfb-run -a -s "-screen 0 640x480x24" tools/screenshot-lan.sh BUILD_DIR OUT_FILE
# (e.g. docs/lan-list.png). The host listens on port 1000 inside its own namespace, where it is
# no other program's, as root there: a throwaway machine that serves only this picture.
set -eu
build=$(cd "${1:?build directory}" && pwd)
out=${2:?output file}
. "$(dirname "$0")/lan-machines.sh"
. "$(dirname "$0")/screenshot-lib.sh"
trap 'lan_cleanup; rm -rf "$shot_home"' EXIT

start_lan kitchen-pc 10.77.0.1/24 veltarin-b 10.77.0.2/24
# Саша is the full name of the account on kitchen-pc, in that machine's own /etc/passwd.
inside lan_a sh -c 'sed "s/^root:x:0:0:[^:]*:/root:x:0:0:Саша:/" /etc/passwd \
    >/run/veltarin-test/passwd && mount --bind /run/veltarin-test/passwd /etc/passwd'
start_inside lan_a "$build/ui/veltarin-server" >/dev/null 2>&1
start_inside lan_a avahi-publish -a -R laptop.local 10.77.0.5 >/dev/null 2>&1
start_inside lan_a avahi-publish -s -H laptop.local "Вельтарин: Маша на laptop" _veltarin._tcp \
    1000 proto=1 state=playing >/dev/null 2>&1

QT_QPA_PLATFORM=xcb start_inside lan_b env DISPLAY="$DISPLAY" XAUTHORITY="${XAUTHORITY:-}" \
    "$build/ui/veltarin-client" >/dev/null 2>&1
client=$started
find_window win "Вельтарин - Клиент"
sleep 3 # both hosts found and resolved
xdotool mousemove --window "$win" 200 321 click 1 # into «IP сервера»
xdotool key --window "$win" End Down
sleep 1
# The window and the popup, which reaches past the window's right edge: as wide as the widest of
# the client's windows on screen reaches.
right=$((X + WIDTH))
for w in $(xdotool search --onlyvisible --pid "$client"); do
    eval "$(xdotool getwindowgeometry --shell "$w" | sed 's/^/W_/')"
    [ $((W_X + W_WIDTH)) -gt "$right" ] && right=$((W_X + W_WIDTH))
done
import -window root -crop "$((right - X))x${HEIGHT}+${X}+${Y}" +repage "$out"
