#!/bin/sh
# Every option the program's --help lists must have its own entry in the manual page's option
# list, so that a new option cannot ship undocumented. Usage: check-man-options.sh PROGRAM PAGE
set -eu
program=$1
page=$2

listed=$("$program" --help | grep -o -e '--[a-z][a-z-]*' | sort -u)
[ -n "$listed" ] || { echo "$program --help lists no options"; exit 1; }
# An entry is a tagged paragraph: ".TP", then a line such as ".B --name", ".BI --name ARG" or
# ".BR -n , --name" (roff writes the hyphens as \-).
described=$(awk 'tagged && /^\.B[IR]? / {
        for (i = 2; i <= NF; i++) if ($i ~ /^\\-/) { gsub(/\\-/, "-", $i); print $i }
    }
    { tagged = ($0 == ".TP") }' "$page" | sort -u)
missing=
for option in $listed; do
    printf '%s\n' "$described" | grep -qx -e "$option" || missing="$missing $option"
done
if [ -n "$missing" ]; then
    echo "$page has no entry for:$missing"
    exit 1
fi
echo "every option has an entry:" $listed
