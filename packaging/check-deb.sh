#!/bin/sh
# Builds the .deb from a finished build tree, unpacks it into a scratch root (dpkg -x, so no
# root and no change to this system) and checks it as a user would meet it: its dependencies,
# its files, its desktop metadata, and both programs starting from the unpacked copy.
# Usage: check-deb.sh BUILD_DIR APP_ID
set -eu
build=$1
app_id=$2

work=$(mktemp -d)
client_pid=
cleanup() {
    [ -z "$client_pid" ] || kill "$client_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}

# Our own output directory, so a concurrent `cpack` in the build tree is not disturbed.
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    fail "cpack could not build the package"
fi
set -- "$work"/out/veltarin_*.deb
[ $# -eq 1 ] && [ -f "$1" ] || fail "expected one veltarin_*.deb, found: $*"
deb=$1
echo "built $(basename "$deb") ($(du -k "$deb" | cut -f1) KiB)"

[ "$(dpkg-deb -f "$deb" Package)" = veltarin ] || fail "the package is not named veltarin"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# Computed from the binaries: the C library and the Qt modules the two programs link.
for library in libc6 libstdc++6 libqt6core6 libqt6network6 libqt6widgets6; do
    printf '%s\n' "$depends" | grep -q "\\b$library\\b" || fail "Depends lacks $library"
done
# Named by hand: the client's Russian texts of Qt itself.
printf '%s\n' "$depends" | grep -q "\\bqt6-translations-l10n\\b" || fail "Depends lacks qt6-translations-l10n"

root=$work/root
dpkg -x "$deb" "$root"
usr=$root/usr
for file in bin/veltarin-client bin/veltarin-opponent \
    share/applications/$app_id.desktop share/metainfo/$app_id.metainfo.xml \
    share/icons/hicolor/scalable/apps/$app_id.svg \
    share/man/man6/veltarin-client.6.gz share/man/man6/veltarin-opponent.6.gz; do
    [ -s "$usr/$file" ] || fail "the package lacks /usr/$file"
done
for size in 32 48 64 128 256; do
    icon=$usr/share/icons/hicolor/${size}x$size/apps/$app_id.png
    [ -s "$icon" ] || fail "the package lacks the ${size}x$size icon"
    file -b "$icon" | grep -q "PNG image data, $size x $size," ||
        fail "the ${size}x$size icon is $(file -b "$icon")"
done
for program in veltarin-client veltarin-opponent; do
    # A run path into the build tree would load our build's libraries, or none on a user's machine.
    if readelf -d "$usr/bin/$program" | grep -q -e RPATH -e RUNPATH; then
        fail "$program carries a run path: $(readelf -d "$usr/bin/$program" | grep PATH)"
    fi
done
# The installed tree as a software centre reads it: metainfo, desktop entry and icon together.
appstreamcli validate-tree --no-net "$root" || fail "appstreamcli validate-tree rejects the tree"

version=$("$usr/bin/veltarin-opponent" --version) || fail "veltarin-opponent --version failed"
echo "unpacked opponent: $version"
printf '%s\n' "$version" | grep -q "veltarin-opponent" || fail "unexpected --version output"

# The window has no command line: it started if it is still running a second later.
QT_QPA_PLATFORM=offscreen "$usr/bin/veltarin-client" >"$work/client.log" 2>&1 &
client_pid=$!
sleep 1
if ! kill -0 "$client_pid" 2>/dev/null; then
    status=0
    wait "$client_pid" || status=$?
    client_pid=
    cat "$work/client.log"
    fail "the unpacked veltarin-client exited within a second (status $status)"
fi
kill "$client_pid"
wait "$client_pid" 2>/dev/null || true
client_pid=
echo "unpacked client ran for a second on the offscreen platform"
