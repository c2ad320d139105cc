#!/usr/bin/env bash
# wayland_e2e.sh - trefoil in a real Wayland window, under a sway of its own
# (headless, drawing on the CPU), with SDL_VIDEODRIVER=wayland.
#
#   wayland_e2e.sh <trefoil>
#
# Checks, from screenshots taken with grim and the window's rectangle as sway
# reports it: that the window opens at 960x720 and shows both colour ramps on
# black, that the picture stays 4:3 and boxed in black when sway resizes the
# window, makes it fullscreen and back, and with --fullscreen and --scale;
# that --stats reports about 60 frames a second on the CPU path into shared
# memory, paced by the compositor, and names the video driver; that SIGTERM
# and closing the window (swaymsg kill) each end the run with status 0; and
# that when the compositor goes away trefoil ends within a few seconds,
# saying why if it fails. (Keys cannot reach a window of a headless sway;
# the host's tests feed them through its event mapping.) Exits 77 (skipped),
# with one line, if sway, grim, jq or ImageMagick is missing or sway cannot
# start. Every wait has a time limit. With TREFOIL_E2E_SHOTS set to a folder,
# the screenshots checked are kept there.
set -uo pipefail

if [[ $# -ne 1 || ${1:-} == --help ]]; then
    echo "usage: $0 <trefoil>" >&2
    [[ ${1:-} == --help ]] && exit 0 || exit 2
fi
trefoil=$1
for tool in sway swaymsg grim jq convert setpriv; do
    if ! command -v "$tool" >/dev/null; then
        echo "wayland_e2e: skipped, $tool is not installed" >&2
        exit 77
    fi
done

work=$(mktemp -d)
sway=
trefoil_pid=
cleanup() {
    [[ -n $trefoil_pid ]] && kill -9 "$trefoil_pid" 2>/dev/null
    [[ -n $sway ]] && kill "$sway" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

source "$(dirname "$0")/private_sway.sh"
source "$(dirname "$0")/../sdl/window_checks.sh"
if ! start_private_sway 1280x1024 "$work"; then
    echo "wayland_e2e: skipped, sway cannot start here: $(grep -m 1 -i error "$work/sway.log" ||
        tail -n 1 "$work/sway.log")" >&2
    exit 77
fi
screen_w=1280
screen_h=1024
export SDL_VIDEODRIVER=wayland
echo "wayland_e2e: sway on $WAYLAND_DISPLAY"

failed=0
fail() {
    echo "wayland_e2e: FAIL: $*" >&2
    failed=1
}

# The rectangle of trefoil's window, as sway has it: x y width height.
geometry() {
    swaymsg -t get_tree 2>/dev/null | jq -r --argjson pid "$trefoil_pid" \
        'first(.. | objects | select(.pid? == $pid and .name? == "trefoil")) |
         "\(.rect.x) \(.rect.y) \(.rect.width) \(.rect.height)"'
}

# Starts trefoil with the options given and waits for its window.
start_trefoil() {
    "$trefoil" "$@" </dev/null >"$work/stdout" 2>"$work/stderr" &
    trefoil_pid=$!
    local i
    for ((i = 0; i < 100; i++)); do
        [[ -n $(geometry) ]] && break
        kill -0 "$trefoil_pid" 2>/dev/null || break
        sleep 0.1
    done
    if [[ -z $(geometry) ]]; then
        fail "no window titled trefoil within 10 s ($*)"
        cat "$work/stderr" >&2
        return 1
    fi
    sleep 1  # some frames
}

# Ends the run started last and checks it ended well, within 5 s.
expect_clean_exit() {
    local how=$1 status start
    start=$(date +%s%N)
    wait_exit "$trefoil_pid" 5
    status=$?
    trefoil_pid=
    echo "wayland_e2e: $how: exit status $status after $((($(date +%s%N) - start) / 1000000)) ms"
    ((status == 0)) || fail "$how: exit status $status (124: still running after 5 s)"
}

# A screenshot of the output, and counts over the window at $1,$2 of size
# $3x$4 with the picture expected at $5,$6 size $7x$8 (window coordinates).
# Prints: red blue green outside_window outside_picture.
analyse() {
    timeout -k 2 20 grim "$work/shot.png" || return 1
    picture_counts "$work/shot.png" "$@"
}

# Checks the picture of a window of the size given ($2 x $3), fitted 4:3
# inside it, centred.
check_picture() {
    local what=$1 w=$2 h=$3 x y ww wh pw ph counts red blue green outsideWindow outsidePicture
    read -r x y ww wh <<<"$(geometry)"
    echo "wayland_e2e: $what: window ${ww}x$wh at $x,$y"
    if [[ $ww != "$w" || $wh != "$h" ]]; then
        fail "$what: window ${ww}x$wh, not ${w}x$h"
        return
    fi
    pw=$w ph=$((w * 3 / 4))
    if ((ph > h)); then
        ph=$h pw=$((h * 4 / 3))
    fi
    counts=$(analyse "$x" "$y" "$w" "$h" $(((w - pw) / 2)) $(((h - ph) / 2)) "$pw" "$ph") || {
        fail "$what: no screenshot"
        return
    }
    read -r red blue green outsideWindow outsidePicture <<<"$counts"
    echo "wayland_e2e: $what: red $red, blue $blue, green $green, lit outside the window" \
        "$outsideWindow, lit in the black bars $outsidePicture"
    ((red > 1000)) || fail "$what: too few reddish pixels ($red)"
    ((blue > 1000)) || fail "$what: too few bluish pixels ($blue)"
    ((green == 0)) || fail "$what: $green pixels with green in them; the palette has none"
    ((outsideWindow == 0)) || fail "$what: $outsideWindow lit pixels outside the window"
    ((outsidePicture == 0)) || fail "$what: $outsidePicture lit pixels outside the 4:3 picture"
    cp "$work/shot.png" "${TREFOIL_E2E_SHOTS:-$work}/wayland_${what// /_}.png" 2>/dev/null
}

on_window() {
    swaymsg "[pid=$trefoil_pid] $*" >/dev/null || fail "swaymsg could not $*"
    sleep 0.7
}

# The line --stats printed: 50 to 70 frames a second, and the path named.
expect_stats() {
    local what=$1 path=$2 line rate
    line=$(cat "$work/stderr")
    echo "wayland_e2e: $what: $line"
    rate=$(sed -nE 's/^trefoil: [0-9]+ frames drawn in [0-9.]+ s, ([0-9]+)\.[0-9] frames\/s; .*/\1/p' \
        <<<"$line")
    [[ -n $rate ]] || fail "$what: no stats line on standard error"
    ((${rate:-0} >= 50)) || fail "$what: ${rate:-no} frames a second, fewer than 50"
    ((${rate:-0} <= 70)) || fail "$what: $rate frames a second: not paced by the compositor"
    grep -qF "; $path" <<<"$line" || fail "$what: the path is not '$path'"
}

cpu_path="cpu: scaler into shared memory on the Wayland surface"
paced="paced by the compositor's frame callbacks"

# --- the window, resized by the compositor; SIGTERM ends the run -------------------
echo "wayland_e2e: the window, --stats, SIGTERM"
if start_trefoil --stats; then
    check_picture "default window" 960 720
    on_window resize set width 1200 px height 600 px
    check_picture "pillar-boxed" 1200 600
    on_window resize set width 640 px height 900 px
    check_picture "letter-boxed" 640 900
    on_window resize set width 960 px height 720 px
    on_window fullscreen enable
    check_picture "fullscreen by sway" "$screen_w" "$screen_h"
    on_window fullscreen disable
    check_picture "back from fullscreen" 960 720
    sleep 2
    kill -TERM "$trefoil_pid"
    expect_clean_exit "SIGTERM"
    expect_stats "--stats" "$cpu_path, 960x720 picture in 960x720, $paced"
    grep -qF ", SDL video driver wayland" "$work/stderr" || fail "--stats: no video driver named"
fi

# --- closing the window ends the run -------------------------------------------------
echo "wayland_e2e: closing the window (swaymsg kill)"
if start_trefoil --renderer cpu --stats; then
    sleep 2
    on_window kill
    expect_clean_exit "swaymsg kill"
    expect_stats "--renderer cpu" "$cpu_path, 960x720 picture in 960x720, $paced"
fi

# --- the options that size the window ---------------------------------------------------
echo "wayland_e2e: --fullscreen"
if start_trefoil --fullscreen; then
    check_picture "--fullscreen" "$screen_w" "$screen_h"
    kill -TERM "$trefoil_pid"
    expect_clean_exit "--fullscreen"
fi
echo "wayland_e2e: --scale 2"
if start_trefoil --scale 2; then
    check_picture "--scale 2" 640 480
    kill -TERM "$trefoil_pid"
    expect_clean_exit "--scale 2"
fi

# --- the compositor goes away ------------------------------------------------------------
# SDL may take that for a close request (status 0) or the next present fail
# (status 1); either way the run ends, and a failure says why.
echo "wayland_e2e: the compositor ends"
if start_trefoil; then
    kill "$sway"
    wait "$sway" 2>/dev/null
    sway=
    wait_exit "$trefoil_pid" 5
    status=$?
    trefoil_pid=
    echo "wayland_e2e: exit status $status, standard error: $(cat "$work/stderr")"
    if ((status == 1)); then
        lines=$(wc -l <"$work/stderr")
        ((lines == 1)) || fail "compositor gone: $lines lines on standard error, not one"
        grep -qE '^trefoil: cannot show the picture: .*[^ ]' "$work/stderr" ||
            fail "compositor gone: the message does not say why"
    elif ((status != 0)); then
        fail "compositor gone: exit status $status (124: still running after 5 s)"
    fi
fi

if ((failed)); then
    exit 1
fi
echo "wayland_e2e: all passed"
