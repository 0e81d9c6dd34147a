#!/bin/sh
# Builds the .deb from a finished build tree, unpacks it into a scratch root (dpkg -x, so no
# root and no change to this system) and checks it as a user would meet it: its dependencies,
# its files, its desktop metadata, its post-install step, and the programs starting from the
# unpacked copy. PROGRAMS are the ones this build installs, LISTENING those of them that serve
# port 1000, each a list of names separated by spaces.
# Usage: check-deb.sh BUILD_DIR APP_ID PROGRAMS LISTENING
set -eu
build=$1
app_id=$2
programs=$3
listening=$4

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
# Computed from the binaries: the C library and the Qt modules the programs link; setcap for the
# post-install step.
for library in libc6 libstdc++6 libqt6core6 libqt6widgets6 libcap2-bin; do
    printf '%s\n' "$depends" | grep -q "\\b$library\\b" || fail "Depends lacks $library"
done
# The programs speak plain TCP on the system's sockets: none links Qt Network.
if printf '%s\n' "$depends" | grep -q "\\blibqt6network6\\b"; then
    fail "Depends names libqt6network6"
fi
# Named by hand: the client's Russian texts of Qt itself.
printf '%s\n' "$depends" | grep -q "\\bqt6-translations-l10n\\b" || fail "Depends lacks qt6-translations-l10n"

root=$work/root
dpkg -x "$deb" "$root"
usr=$root/usr
files="share/applications/$app_id.desktop share/metainfo/$app_id.metainfo.xml
    share/icons/hicolor/scalable/apps/$app_id.svg"
for program in $programs; do
    files="$files games/$program share/man/man6/$program.6.gz"
done
case " $programs " in
*" veltarin-server "*) files="$files share/applications/$app_id.server.desktop" ;;
esac
case " $programs " in
*" veltarin-solo "*) files="$files share/applications/$app_id.solo.desktop" ;;
esac
for file in $files; do
    [ -s "$usr/$file" ] || fail "the package lacks /usr/$file"
done
for program in $programs; do
    [ -x "$usr/games/$program" ] || fail "/usr/games/$program is not executable"
done
for size in 32 48 64 128 256; do
    icon=$usr/share/icons/hicolor/${size}x$size/apps/$app_id.png
    [ -s "$icon" ] || fail "the package lacks the ${size}x$size icon"
    file -b "$icon" | grep -q "PNG image data, $size x $size," ||
        fail "the ${size}x$size icon is $(file -b "$icon")"
done
for program in $programs; do
    # A run path into the build tree would load our build's libraries, or none on a user's machine.
    if readelf -d "$usr/games/$program" | grep -q -e RPATH -e RUNPATH; then
        fail "$program carries a run path: $(readelf -d "$usr/games/$program" | grep PATH)"
    fi
done
# The installed tree as a software centre reads it: metainfo, desktop entry and icon together.
appstreamcli validate-tree --no-net "$root" || fail "appstreamcli validate-tree rejects the tree"

# The post-install step grants the programs that listen on port 1000 the right to bind it. It
# runs here on the unpacked copy only (DPKG_ROOT), never on this system's files.
dpkg-deb -e "$deb" "$work/control"
postinst=$work/control/postinst
[ -x "$postinst" ] || fail "the package has no executable postinst"
sh -n "$postinst" || fail "the postinst is not valid sh"
for program in $listening; do
    grep -q "$program" "$postinst" || fail "the postinst does not grant $program the right"
done
# A file system without capabilities: setcap fails, the install must not, and says why.
mkdir "$work/no-caps"
printf '#!/bin/sh\necho "Failed to set capabilities on file (Operation not supported)" >&2\nexit 1\n' \
    >"$work/no-caps/setcap"
chmod +x "$work/no-caps/setcap"
PATH="$work/no-caps:$PATH" DPKG_ROOT=$root "$postinst" configure 2>"$work/postinst.err" ||
    fail "the postinst fails the install when setcap fails"
for program in $listening; do
    grep -q "could not give $root/usr/games/$program the right" "$work/postinst.err" ||
        fail "the postinst did not say that $program lacks the right: $(cat "$work/postinst.err")"
done
grep -q "sudo setcap cap_net_bind_service=+ep" "$work/postinst.err" ||
    fail "the postinst did not say how to grant the right later"
# The real setcap: as root it grants the right on the copy; otherwise it fails, quietly for dpkg.
DPKG_ROOT=$root "$postinst" configure 2>"$work/postinst.err" ||
    fail "the postinst failed: $(cat "$work/postinst.err")"
if [ "$(id -u)" -eq 0 ]; then
    for program in $listening; do
        getcap "$usr/games/$program" | grep -q "cap_net_bind_service=ep" ||
            fail "the postinst did not grant $program the right: $(cat "$work/postinst.err")"
    done
    echo "the postinst granted $listening the right to bind port 1000"
fi

version=$("$usr/games/veltarin-opponent" --version) || fail "veltarin-opponent --version failed"
echo "unpacked opponent: $version"
printf '%s\n' "$version" | grep -q "veltarin-opponent" || fail "unexpected --version output"

# The window has no command line: it started if it is still running a second later.
QT_QPA_PLATFORM=offscreen "$usr/games/veltarin-client" >"$work/client.log" 2>&1 &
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
