#!/bin/sh
# A manual page must format without a single warning, through groff directly and through man
# as a reader would see it. Usage: check-man-page.sh PAGE
set -eu
page=$1
# The pages are UTF-8 (the window's button names are Cyrillic); a UTF-8 locale renders them.
export LC_ALL=C.UTF-8 MANWIDTH=80

warnings=$(groff -k -Tutf8 -man -ww -z "$page" 2>&1) || { echo "$warnings"; exit 1; }
if [ -n "$warnings" ]; then
    printf 'groff warns about %s:\n%s\n' "$page" "$warnings"
    exit 1
fi
warnings=$(man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null) || { echo "$warnings"; exit 1; }
if [ -n "$warnings" ]; then
    printf 'man warns about %s:\n%s\n' "$page" "$warnings"
    exit 1
fi
echo "$page formats cleanly"
