#!/usr/bin/env bash
# window_study_e2e.sh - trefoil --study in a real X11 window, under an Xvfb of
# its own.
#
#   window_study_e2e.sh <trefoil>
#
# Checks that after Space the window's picture stands still, that Right then
# shows another picture, that h and 5 draw over it, that x does not end the
# run, that s saves trefoil-NNNNNN.png (a 320x200 PNG) in the current folder,
# and that q ends the run with status 0. Exits 77 (skipped) if Xvfb, xdotool
# or ImageMagick's import is missing. Every wait has a time limit.
set -uo pipefail

if [[ $# -ne 1 || ${1:-} == --help ]]; then
    echo "usage: $0 <trefoil>" >&2
    [[ ${1:-} == --help ]] && exit 0 || exit 2
fi
trefoil=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
for tool in Xvfb xdotool import; do
    if ! command -v "$tool" >/dev/null; then
        echo "window_study_e2e: skipped, $tool is not installed" >&2
        exit 77
    fi
done

work=$(mktemp -d)
xvfb=
cleanup() {
    [[ -n ${trefoil_pid:-} ]] && kill -9 "$trefoil_pid" 2>/dev/null
    [[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
failed=0
fail() {
    echo "window_study_e2e: FAIL: $*" >&2
    failed=1
}

source "$(dirname "$0")/private_xvfb.sh"
start_private_xvfb 1280x1024x24 "$work" || exit 1
unset SDL_VIDEODRIVER

mkdir "$work/here"
(cd "$work/here" && exec "$trefoil" --study --renderer cpu </dev/null >"$work/stdout" 2>"$work/stderr") &
trefoil_pid=$!
window=$(timeout -k 2 10 xdotool search --sync --onlyvisible --name '^trefoil$' 2>/dev/null | head -n 1)
[[ -n $window ]] || {
    fail "no window titled trefoil within 10 s"
    exit 1
}
key() {
    timeout 5 xdotool key --window "$window" "$@" || fail "could not send $*"
}
# The window's picture, as raw RGB bytes, into $1.
picture() {
    timeout 10 import -window "$window" -depth 8 rgb:"$1" 2>/dev/null || fail "could not read the window"
}

sleep 0.5
key space
sleep 0.5
picture "$work/a"
sleep 1
picture "$work/b"
cmp -s "$work/a" "$work/b" || fail "the picture changed while paused"
key Right
sleep 0.5
picture "$work/c"
cmp -s "$work/b" "$work/c" && fail "a step while paused showed the same picture"
key h 5
sleep 0.5
picture "$work/d"
cmp -s "$work/c" "$work/d" && fail "h and 5 drew nothing over the picture"
key x
sleep 0.5
kill -0 "$trefoil_pid" 2>/dev/null || fail "x ended the study run"
key s
for _ in $(seq 50); do
    compgen -G "$work/here/trefoil-*.png" >/dev/null && break
    sleep 0.1
done
saved=$(cd "$work/here" && ls trefoil-*.png 2>/dev/null | head -n 1)
if [[ -z $saved ]]; then
    fail "s saved no trefoil-NNNNNN.png"
else
    [[ $saved =~ ^trefoil-[0-9]{6}\.png$ ]] || fail "saved as $saved"
    header=$(head -c 24 "$work/here/$saved" | od -An -tx1 | tr -d ' \n')
    [[ $header == 89504e470d0a1a0a0000000d4948445200000140000000c8 ]] ||
        fail "the saved file is no 320x200 PNG: $header"
fi
# The window may be gone before the key's release is sent: xdotool's status
# says nothing then; the exit status below does.
timeout 5 xdotool key --window "$window" q 2>/dev/null
status=124
for _ in $(seq 50); do
    if ! kill -0 "$trefoil_pid" 2>/dev/null; then
        wait "$trefoil_pid"
        status=$?
        break
    fi
    sleep 0.1
done
trefoil_pid=
((status == 0)) || fail "q: exit status $status; $(cat "$work/stderr")"

((failed == 0)) && echo "window_study_e2e: passed"
exit "$failed"
