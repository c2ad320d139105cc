#!/usr/bin/env bash
# A program's --help and its man page list the same options, each with the
# same name for its value ("--fps N"); every option --help mentions anywhere
# is described in the man page; and the man page names the program's version.
#
#   tests/man_page_check.sh PROGRAM MAN_PAGE
set -euo pipefail
program=${1:?usage: man_page_check.sh PROGRAM MAN_PAGE}
page=${2:?usage: man_page_check.sh PROGRAM MAN_PAGE}

version=$("$program" --version)
grep -q "\"$version\"" "$page" || { echo "$page does not say \"$version\" in .TH" >&2; exit 1; }
help=$("$program" --help)
missing=0
for option in $(grep -o -- '--[a-z][a-z0-9-]*' <<<"$help" | sort -u); do
    # In roff a hyphen is written \-.
    if ! grep -q -- "${option//-/\\\\-}" "$page"; then
        echo "$page does not describe $option" >&2
        missing=1
    fi
done

# "--fps N", one a line, from the option column of --help ("  -h, --help   ...")
# and from the tags of the man page's OPTIONS section (".BI \-\-fps " N"").
listed_in_help() {
    awk '/^Options:$/ { options = 1; next } options && /^$/ { options = 0 } options' <<<"$help" |
        sed -n -E 's/^  (-[^ ,]*(, -[^ ]*)?( [^ -][^ ]*)?)( .*)?$/\1/p' |
        sed -E 's/^-[a-z], //' | sort
}
listed_in_page() {
    awk '/^\.SH /{ options = ($2 == "OPTIONS") } options && tag { print; tag = 0 }
         options && /^\.TP/ { tag = 1 }' "$page" |
        sed -E -e 's/\\-/-/g' -e 's/^\.B[IR]? //' -e 's/"//g' -e 's/ +/ /g' -e 's/ $//' |
        grep -E '^-' | sed -E 's/^-[a-z] ?, ?//' | sort
}
if ! differences=$(diff <(listed_in_help) <(listed_in_page)); then
    echo "--help (<) and $page (>) list different options:" >&2
    echo "$differences" | grep '^[<>]' >&2
    missing=1
fi
[[ $(listed_in_help | wc -l) -ge 3 ]] || { echo "found no options in --help" >&2; missing=1; }
exit $missing
