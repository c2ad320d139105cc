#!/usr/bin/env bash
# terminal_study_e2e.sh - trefoil --study in a real terminal: tmux, detached, 120x40.
#
#   terminal_study_e2e.sh <trefoil>
#
# Everything trefoil writes to the pane is recorded (pipe-pane). Checks that
# after Space (pause) it writes nothing at all for a second; that a step
# (Right) sends bytes once and then nothing again, and shows the next frame
# (as the heads-up line on the last row, h, says), and g 12345 Enter frame
# 12345; that the order overlay (3) changes cells and switched off sends
# them again; that Space plays again;
# that s saves the frame on screen as trefoil-NNNNNN.png in the current folder
# (a PNG, 320x200) and a second s beside it without replacing it; that other
# keys (x, Enter) do not end the run and q does, with status 0; that Ctrl-C
# ends it with status 0; and that
# --frames 5 ends by itself with status 0. Exits 77 (skipped) if tmux is
# missing. Every wait has a time limit.
set -uo pipefail

if [[ $# -ne 1 || ${1:-} == --help ]]; then
    echo "usage: $0 <trefoil>" >&2
    [[ ${1:-} == --help ]] && exit 0 || exit 2
fi
trefoil=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
if ! command -v tmux >/dev/null; then
    echo "terminal_study_e2e: skipped, tmux is not installed" >&2
    exit 77
fi

work=$(mktemp -d)
socket=$work/tmux.sock
tm() { tmux -S "$socket" -f /dev/null "$@"; }
cleanup() {
    tm kill-server 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

failed=0
fail() {
    echo "terminal_study_e2e: FAIL: $*" >&2
    failed=1
}
size() { stat -c %s "$work/out" 2>/dev/null || echo 0; }

# Waits up to 10 s for a file to appear.
wait_for() {
    for _ in $(seq 100); do
        [[ -e $1 ]] && return 0
        sleep 0.1
    done
    return 1
}

# Waits up to 10 s for the recorded output to grow past $1 bytes.
wait_growth() {
    for _ in $(seq 100); do
        (($(size) > $1)) && return 0
        sleep 0.1
    done
    return 1
}

# Waits until the output has not grown for $1 seconds (up to 10 s).
wait_quiet() {
    local last=-1 now
    for _ in $(seq 50); do
        now=$(size)
        ((now == last)) && return 0
        last=$now
        sleep "$1"
    done
    return 1
}

tm new-session -d -s keeper "sleep 3600" || {
    echo "terminal_study_e2e: FAIL: tmux could not start its server" >&2
    exit 1
}

mkdir "$work/here"
tm new-session -d -x 120 -y 40 -s study \
    "cd '$work/here' && '$trefoil' --terminal --study; echo \$? > '$work/status'; sleep 30"
tm pipe-pane -t study -o "cat >> '$work/out'"
wait_growth 10000 || fail "the study run showed nothing"

# The frame on screen, from the heads-up line on the last row.
shown_frame() { tm capture-pane -t study -p | tail -1 | sed -n 's/^frame \([0-9]*\) paused.*/\1/p'; }

tm send-keys -t study Space
tm send-keys -t study h
wait_quiet 0.3 || fail "the output did not stop after Space"
paused=$(size)
sleep 1
(($(size) == paused)) || fail "paused, but $(($(size) - paused)) bytes were written in a second"
before=$(shown_frame)
[[ -n $before ]] || fail "no heads-up line on the last row: $(tm capture-pane -t study -p | tail -1)"

tm send-keys -t study Right
wait_growth "$paused" || fail "a step while paused sent nothing"
wait_quiet 0.3
stepped=$(size)
sleep 1
(($(size) == stepped)) || fail "after one step, $(($(size) - stepped)) more bytes in a second"
after=$(shown_frame)
[[ -n $before && $after == $((before + 1)) ]] || fail "a step from frame $before showed frame $after"
# An overlay switched while paused redraws the cells it tints, and switched
# off again sends them back (a cell may then be written with the other half
# block and colours swapped, so the pane's text is not compared).
plain=$(tm capture-pane -t study -p -e | head -n -1)
mark=$(size)
tm send-keys -t study 3
wait_growth "$mark" || fail "the order overlay (3) sent nothing"
wait_quiet 0.3
[[ $(tm capture-pane -t study -p -e | head -n -1) != "$plain" ]] || fail "3 changed no cell"
mark=$(size)
tm send-keys -t study 3
wait_growth "$mark" || fail "3 again sent nothing"
wait_quiet 0.3
tm send-keys -t study g 1 2 3 4 5 Enter
sleep 0.5
[[ $(shown_frame) == 12345 ]] || fail "g 12345 Enter showed frame $(shown_frame)"
tm send-keys -t study h

tm send-keys -t study s
wait_for "$work/here/trefoil-"*.png || true
sleep 0.3
tm send-keys -t study s
sleep 0.5
mapfile -t saved < <(cd "$work/here" && ls trefoil-*.png 2>/dev/null)
if ((${#saved[@]} != 2)); then
    fail "two presses of s saved ${#saved[@]} files: ${saved[*]}"
elif ! [[ ${saved[0]} =~ ^trefoil-[0-9]{6}-2\.png$ && ${saved[1]} =~ ^trefoil-[0-9]{6}\.png$ ]]; then
    fail "saved as ${saved[*]}"
fi
if ((${#saved[@]} >= 1)); then
    header=$(head -c 24 "$work/here/${saved[-1]}" | od -An -tx1 | tr -d ' \n')
    [[ $header == 89504e470d0a1a0a0000000d4948445200000140000000c8 ]] ||
        fail "the saved file is no 320x200 PNG: $header"
fi

tm send-keys -t study Space
wait_growth "$(size)" || fail "Space did not play again"
tm send-keys -t study x
tm send-keys -t study Enter
sleep 0.5
[[ -e $work/status ]] && fail "x or Enter ended the study run"
tm send-keys -t study q
wait_for "$work/status" || fail "q did not end the study run"
[[ -e $work/status && $(cat "$work/status") == 0 ]] || fail "exit status $(cat "$work/status" 2>/dev/null)"

# Ctrl-C ends study mode as it ends the demo: status 0.
tm new-session -d -x 120 -y 40 -s interrupted \
    "'$trefoil' --terminal --study; echo \$? > '$work/interrupted-status'; sleep 30"
sleep 1
tm send-keys -t interrupted C-c
wait_for "$work/interrupted-status" || fail "Ctrl-C did not end the study run"
[[ -e $work/interrupted-status && $(cat "$work/interrupted-status") == 0 ]] ||
    fail "Ctrl-C: exit status $(cat "$work/interrupted-status" 2>/dev/null)"

tm new-session -d -x 120 -y 40 -s frames \
    "'$trefoil' --terminal --frames 5 --start 1000; echo \$? > '$work/frames-status'; sleep 30"
wait_for "$work/frames-status" || fail "--frames 5 did not end by itself"
[[ -e $work/frames-status && $(cat "$work/frames-status") == 0 ]] ||
    fail "--frames 5: exit status $(cat "$work/frames-status" 2>/dev/null)"

((failed == 0)) && echo "terminal_study_e2e: passed"
exit "$failed"
