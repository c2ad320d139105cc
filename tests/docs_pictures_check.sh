#!/usr/bin/env bash
# docs_pictures_check.sh - the pictures in docs/pictures are what
# docs/make-pictures.sh makes today with this build's trefoil-capture.
#
#   docs_pictures_check.sh <trefoil-capture> <repository>
set -euo pipefail
capture=$1
root=$2
made=$(mktemp -d)
trap 'rm -rf "$made"' EXIT
"$root/docs/make-pictures.sh" "$capture" "$made"
status=0
for picture in "$made"/*.png; do
    name=$(basename "$picture")
    if ! cmp -s "$picture" "$root/docs/pictures/$name"; then
        echo "docs_pictures_check: docs/pictures/$name is not what docs/make-pictures.sh makes" \
            "today; run docs/make-pictures.sh $capture" >&2
        status=1
    fi
done
for kept in "$root"/docs/pictures/*.png; do
    [[ -e $made/$(basename "$kept") ]] || {
        echo "docs_pictures_check: docs/pictures/$(basename "$kept") is made by nothing" >&2
        status=1
    }
done
exit "$status"
