#!/usr/bin/env bash
# Every long option a program's --help lists is described in its man page,
# and the man page names the program's version.
#
#   tests/man_page_check.sh PROGRAM MAN_PAGE
set -euo pipefail
program=${1:?usage: man_page_check.sh PROGRAM MAN_PAGE}
page=${2:?usage: man_page_check.sh PROGRAM MAN_PAGE}

version=$("$program" --version)
grep -q "\"$version\"" "$page" || { echo "$page does not say \"$version\" in .TH" >&2; exit 1; }
missing=0
for option in $("$program" --help | grep -o -- '--[a-z][a-z0-9-]*' | sort -u); do
    # In roff a hyphen is written \-.
    if ! grep -q -- "${option//-/\\\\-}" "$page"; then
        echo "$page does not describe $option" >&2
        missing=1
    fi
done
exit $missing
