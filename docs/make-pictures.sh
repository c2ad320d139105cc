#!/usr/bin/env bash
# make-pictures.sh - the pictures of docs/how-a-frame-is-made.md and the
# README's study mode section, made by trefoil-capture --overlay.
#
#   docs/make-pictures.sh build/tools/capture/trefoil-capture           # into docs/pictures
#   docs/make-pictures.sh build/tools/capture/trefoil-capture /tmp/out  # anywhere else
#
# Every picture is a frame of the demo at twice its size, with some of the
# study overlays drawn over it, and the same command always gives the same
# bytes; the test command checks that the pictures in docs/pictures are what
# this script makes today.
set -euo pipefail

if [[ $# -lt 1 || $# -gt 2 || $1 == --help ]]; then
    echo "usage: $0 <trefoil-capture> [folder]" >&2
    [[ ${1:-} == --help ]] && exit 0 || exit 2
fi
capture=$1
out=${2:-$(dirname "$0")/pictures}
mkdir -p "$out"

# name, frame, overlays ("" for none)
pictures=(
    "rings 0 vertices"
    "turned 40 vertices"
    "order 40 order"
    "culled 40 culled"
    "edges 40 edges"
    "rows 40 rows"
    "frame 40 -"
    "study 40 edges,culled,vertices"
)
for picture in "${pictures[@]}"; do
    read -r name frame overlays <<<"$picture"
    args=(--first "$frame" --scale 2 --output "$out/$name.png")
    [[ $overlays != - ]] && args+=(--overlay "$overlays")
    "$capture" "${args[@]}"
done
