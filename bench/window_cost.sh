#!/usr/bin/env bash
# window_cost.sh - what watching trefoil costs: CPU time over wall time,
# threads and resident memory of the process, and its frame rate, in a window
# under a private Xvfb (no GPU).
#
#   window_cost.sh <trefoil> [seconds] [-- trefoil options...]
#
# Measures twice: in the 960x720 window trefoil opens on a 1920x1080 screen,
# and filling that screen: with --fullscreen, or for a trefoil without that
# option with its window moved and resized to the screen. A window manager
# (openbox) runs when there is one, as fullscreen is its to grant. Each time
# trefoil runs for two seconds first, then its CPU time (user + system, all
# threads, from /proc/<pid>/stat) is taken over the given seconds (10) of wall
# time, and the X server's over the same time; threads and resident memory
# are read at the end; the frame rate is what --stats reports for the whole
# run. Prints one line per size.
set -uo pipefail

if [[ $# -lt 1 || $1 == --help ]]; then
    echo "usage: $0 <trefoil> [seconds] [-- trefoil options...]" >&2
    [[ ${1:-} == --help ]] && exit 0 || exit 2
fi
trefoil=$1
shift
seconds=10
if [[ $# -gt 0 && $1 != -- ]]; then
    seconds=$1
    shift
fi
[[ ${1:-} == -- ]] && shift
for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || {
        echo "window_cost: $tool is not installed" >&2
        exit 1
    }
done

work=$(mktemp -d)
xvfb=
pid=
wm=
cleanup() {
    [[ -n $pid ]] && kill -9 "$pid" 2>/dev/null
    [[ -n $wm ]] && kill "$wm" 2>/dev/null
    [[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

source "$(dirname "$0")/../tests/hosts/sdl/private_xvfb.sh"
start_private_xvfb 1920x1080x24 "$work" || exit 1
if command -v openbox >/dev/null; then
    openbox --sm-disable >/dev/null 2>&1 &
    wm=$!
    sleep 1
fi

ticks=$(getconf CLK_TCK)
cpu_ticks() { # user + system time of the process, all its threads, in ticks
    awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"
}

measure() {
    local what=$1 fill=$2
    shift 2
    if ((fill)) && "$trefoil" --help | grep -q -- --fullscreen; then
        set -- --fullscreen "$@"
        fill=0
    fi
    "$trefoil" --stats "$@" </dev/null >/dev/null 2>"$work/stderr" &
    pid=$!
    local window
    window=$(timeout -k 2 10 xdotool search --sync --onlyvisible --name '^trefoil$' 2>/dev/null | head -n 1)
    if [[ -z $window ]]; then
        echo "window_cost: no window" >&2
        cat "$work/stderr" >&2
        return 1
    fi
    if ((fill)); then
        xdotool windowmove --sync "$window" 0 0
        xdotool windowsize --sync "$window" 1920 1080
    fi
    sleep 2
    local t0 c0 x0 t1 c1 x1
    t0=$(date +%s%N)
    c0=$(cpu_ticks "$pid")
    x0=$(cpu_ticks "$xvfb")
    sleep "$seconds"
    c1=$(cpu_ticks "$pid")
    x1=$(cpu_ticks "$xvfb")
    t1=$(date +%s%N)
    local threads rss size
    threads=$(awk '/^Threads:/ { print $2 }' "/proc/$pid/status")
    rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status")
    size=$(xdotool getwindowgeometry "$window" | awk '/Geometry/ { print $2 }')
    xdotool windowfocus --sync "$window" key q
    wait "$pid"
    pid=
    percent() {
        awk -v c="$1" -v t=$((t1 - t0)) -v hz="$ticks" \
            'BEGIN { printf "%.1f", 100 * c / hz / (t / 1e9) }'
    }
    printf '%-10s %-9s cpu %5s %%  threads %3s  rss %4d MB  (X server %5s %%)  %s\n' "$what" \
        "$size" "$(percent $((c1 - c0)))" "$threads" $((rss / 1024)) "$(percent $((x1 - x0)))" \
        "$(sed 's/^trefoil: //' "$work/stderr")"
}

measure window 0 "$@"
measure fullscreen 1 "$@"
