#!/usr/bin/env bash
# wayland_cost.sh - what watching trefoil costs in a Wayland window: CPU time
# over wall time, threads and resident memory of the process, its frame rate,
# and the compositor's CPU time beside it, under a private headless sway
# drawing on the CPU (no GPU).
#
#   wayland_cost.sh <trefoil> [seconds] [-- trefoil options...]
#
# Measures twice on a 1920x1080 output: in the 960x720 window trefoil opens,
# and with --fullscreen. Each time trefoil runs for two seconds first, then
# its CPU time (user + system, all threads, from /proc/<pid>/stat) is taken
# over the given seconds (8) of wall time, and sway's over the same time;
# threads, resident memory and the OpenGL, EGL and rasterizer libraries
# mapped (none, on the CPU path) are read at the end; the frame rate is what
# --stats reports for the whole run. Prints one line per size. With
# SDL_VIDEODRIVER=wayland trefoil shows its own Wayland window; options after
# -- go to trefoil (--renderer gpu, say, for SDL's window and renderer).
set -uo pipefail

if [[ $# -lt 1 || $1 == --help ]]; then
    echo "usage: $0 <trefoil> [seconds] [-- trefoil options...]" >&2
    [[ ${1:-} == --help ]] && exit 0 || exit 2
fi
trefoil=$1
shift
seconds=8
if [[ $# -gt 0 && $1 != -- ]]; then
    seconds=$1
    shift
fi
[[ ${1:-} == -- ]] && shift
for tool in sway swaymsg; do
    command -v "$tool" >/dev/null || {
        echo "wayland_cost: $tool is not installed" >&2
        exit 1
    }
done

work=$(mktemp -d)
sway=
pid=
cleanup() {
    [[ -n $pid ]] && kill -9 "$pid" 2>/dev/null
    [[ -n $sway ]] && kill "$sway" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

source "$(dirname "$0")/../tests/hosts/wayland/private_sway.sh"
if ! start_private_sway 1920x1080 "$work"; then
    echo "wayland_cost: sway did not start:" >&2
    cat "$work/sway.log" >&2
    exit 1
fi
export SDL_VIDEODRIVER=wayland

ticks=$(getconf CLK_TCK)
cpu_ticks() { # user + system time of the process, all its threads, in ticks
    awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"
}

measure() {
    local what=$1
    shift
    "$trefoil" --stats "$@" </dev/null >/dev/null 2>"$work/stderr" &
    pid=$!
    sleep 2
    if ! kill -0 "$pid" 2>/dev/null; then
        echo "wayland_cost: trefoil ended:" >&2
        cat "$work/stderr" >&2
        pid=
        return 1
    fi
    local t0 c0 s0 t1 c1 s1
    t0=$(date +%s%N)
    c0=$(cpu_ticks "$pid")
    s0=$(cpu_ticks "$sway")
    sleep "$seconds"
    c1=$(cpu_ticks "$pid")
    s1=$(cpu_ticks "$sway")
    t1=$(date +%s%N)
    local threads rss size gl
    threads=$(awk '/^Threads:/ { print $2 }' "/proc/$pid/status")
    gl=$(awk '{ print $6 }' "/proc/$pid/maps" |
        grep -oE '/(libEGL|libGL|libGLX|libGLdispatch|libLLVM|libvulkan)[^/]*$|/dri/[^/]*$' |
        sed 's#^/##; s#^dri/#dri:#' | sort -u | tr '\n' ' ')
    rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status")
    size=$(swaymsg -t get_tree | jq -r --argjson pid "$pid" \
        'first(.. | objects | select(.pid? == $pid)) | "\(.rect.width)x\(.rect.height)"')
    kill -TERM "$pid"
    wait "$pid"
    pid=
    percent() {
        awk -v c="$1" -v t=$((t1 - t0)) -v hz="$ticks" \
            'BEGIN { printf "%.1f", 100 * c / hz / (t / 1e9) }'
    }
    printf '%-10s %-9s cpu %5s %%  threads %3s  rss %4d MB  (sway %5s %%)  gl: %s %s\n' \
        "$what" "$size" "$(percent $((c1 - c0)))" "$threads" $((rss / 1024)) \
        "$(percent $((s1 - s0)))" "${gl:-none}" "$(sed 's/^trefoil: //' "$work/stderr")"
}

measure window "$@"
measure fullscreen --fullscreen "$@"
