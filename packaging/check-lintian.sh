#!/bin/sh
# Builds the .deb from a finished build tree and runs lintian on it, as Debian's archive would:
# any error or warning fails. Usage: check-lintian.sh BUILD_DIR
set -eu
build=$1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Our own output directory, so a concurrent `cpack` in the build tree is not disturbed.
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    echo "FAIL: cpack could not build the package"
    exit 1
fi
set -- "$work"/out/veltarin_*.deb
# The hints (I:) are shown in the log too; only errors and warnings fail. lintian refuses to run
# as root unless told that it may.
lintian --allow-root --display-info --fail-on error,warning "$1"
echo "lintian: no error, no warning on $(basename "$1")"
