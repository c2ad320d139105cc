#!/usr/bin/env bash
# wayland_e2e.sh - trefoil in a real Wayland window, under a sway of its own
# (headless, drawing on the CPU).
#
#   wayland_e2e.sh <trefoil>
#
# Checks, from screenshots taken with grim and the window's rectangle as sway
# reports it, that trefoil's own window (chosen with SDL_VIDEODRIVER=wayland,
# and with WAYLAND_DISPLAY and no X server) opens at 960x720 and shows both
# colour ramps on black; that the picture stays 4:3 and boxed in black when
# sway resizes the window, makes it fullscreen and back, with --fullscreen,
# --scale, F11 and Alt+Enter; that --stats reports about 60 frames a second
# in the own window, paced by the compositor; that no OpenGL, EGL, Mesa or
# LLVM library is loaded; that keys reach it (typed by wtype through sway's
# virtual keyboard): q ends the demo, and in study mode Space pauses (and
# a resize while paused is drawn), s saves the frame and q ends the run; that SIGTERM and closing the window (swaymsg kill)
# each end the run with status 0; and that when the compositor goes away
# trefoil ends within a few seconds with status 1, saying why in one line.
# SDL's own window on Wayland (SDL_VIDEODRIVER naming x11 first, with no X
# server) still draws through shared memory. Exits 77 (skipped), with one
# line, if sway, grim, jq or ImageMagick is missing or sway cannot start;
# without wtype, the keys are left out, with one line saying so. Every wait has a time limit. With TREFOIL_E2E_SHOTS set to a
# folder, the screenshots checked are kept there.
set -uo pipefail

if [[ $# -ne 1 || ${1:-} == --help ]]; then
    echo "usage: $0 <trefoil>" >&2
    [[ ${1:-} == --help ]] && exit 0 || exit 2
fi
trefoil=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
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
mkdir "$work/here"
keys=1
if ! command -v wtype >/dev/null; then
    keys=0
    echo "wayland_e2e: keys not typed into the window: wtype is not installed" >&2
fi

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

# Starts trefoil with the options given, in $work/here, and waits for its window.
start_trefoil() {
    (cd "$work/here" && exec "$trefoil" "$@" </dev/null >"$work/stdout" 2>"$work/stderr") &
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
    local what=$1 w=$2 h=$3 x y ww wh pw ph counts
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
    judge_picture "$what" "$counts" wayland_
}

on_window() {
    swaymsg "[pid=$trefoil_pid] $*" >/dev/null || fail "swaymsg could not $*"
    sleep 0.7
}

# Types on sway's virtual keyboard, as wtype takes its arguments. wtype makes
# the keyboard anew each time: the pause lets the window take it (the seat's
# keyboard appears, and its keymap comes) before the keys do.
typed() {
    timeout 5 wtype -s 300 "$@" || fail "wtype could not type $*"
    sleep 0.7
}

# The libraries of OpenGL and EGL, their drivers and a software rasterizer,
# loaded in the run. (Debian's libSDL2 is linked with Mesa's libgbm, which
# comes with it whatever the window, and is never started.)
expect_no_gl() {
    local what=$1 loaded
    loaded=$(awk '{print $6}' "/proc/$trefoil_pid/maps" 2>/dev/null |
        grep -E '/(libEGL|libGL|libGLX|libGLdispatch|libLLVM|libvulkan)[^/]*$|/dri/|mesa' |
        sort -u)
    [[ -z $loaded ]] || fail "$what: loaded $(tr '\n' ' ' <<<"$loaded")"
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

own_window="cpu: own Wayland window (xdg-shell, decorated by the compositor), scaler into wl_shm buffers"
paced="paced by the compositor's frame callbacks"

# --- the window, resized by the compositor; SIGTERM ends the run -------------------
echo "wayland_e2e: the window, --stats, SIGTERM"
if start_trefoil --stats; then
    expect_no_gl "the own window"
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
    sleep 1
    kill -TERM "$trefoil_pid"
    expect_clean_exit "SIGTERM"
    expect_stats "--stats" "$own_window, 960x720 picture in 960x720, $paced"
fi

# --- closing the window ends the run; chosen without SDL_VIDEODRIVER ---------------------
echo "wayland_e2e: closing the window (swaymsg kill), SDL_VIDEODRIVER unset"
if SDL_VIDEODRIVER= start_trefoil --renderer cpu --stats; then
    sleep 1
    on_window kill
    expect_clean_exit "swaymsg kill"
    expect_stats "--renderer cpu" "$own_window, 960x720 picture in 960x720, $paced"
fi

# --- the options and keys that size the window; q ends the demo ------------------------
echo "wayland_e2e: --fullscreen, F11, Alt+Enter, q"
if start_trefoil --fullscreen; then
    check_picture "--fullscreen" "$screen_w" "$screen_h"
    if ((keys)); then
        typed -k F11
        check_picture "F11 out of fullscreen" 960 720
        typed -M alt -k Return -m alt
        check_picture "Alt+Enter into fullscreen" "$screen_w" "$screen_h"
        typed q
        expect_clean_exit "q"
    else
        kill -TERM "$trefoil_pid"
        expect_clean_exit "--fullscreen"
    fi
fi
echo "wayland_e2e: --scale 2"
if start_trefoil --scale 2; then
    check_picture "--scale 2" 640 480
    kill -TERM "$trefoil_pid"
    expect_clean_exit "--scale 2"
fi

# --- study mode's keys: Space pauses (a resize is still drawn), s saves, q ends ---------
echo "wayland_e2e: --study, Space, s, q"
if ((keys)) && start_trefoil --study; then
    typed " "
    on_window resize set width 1200 px height 600 px
    check_picture "paused, resized" 1200 600
    typed s
    saved=$(cd "$work/here" && ls trefoil-*.png 2>/dev/null | head -n 1)
    if [[ -z $saved ]]; then
        fail "--study: s saved no trefoil-NNNNNN.png"
    else
        header=$(head -c 24 "$work/here/$saved" | od -An -tx1 | tr -d ' \n')
        [[ $header == 89504e470d0a1a0a0000000d4948445200000140000000c8 ]] ||
            fail "--study: $saved is no 320x200 PNG: $header"
    fi
    typed q
    expect_clean_exit "--study, q"
fi

# --- SDL's own window on Wayland, where SDL chose the driver by itself ------------------
echo "wayland_e2e: SDL's window (SDL_VIDEODRIVER=x11,wayland without an X server)"
if SDL_VIDEODRIVER=x11,wayland start_trefoil --stats; then
    check_picture "SDL's window" 960 720
    kill -TERM "$trefoil_pid"
    expect_clean_exit "SDL's window"
    expect_stats "SDL's window" "cpu: scaler into shared memory on the Wayland surface, 960x720 picture in 960x720, $paced"
fi

# --- the compositor goes away ------------------------------------------------------------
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
        grep -qE '^trefoil: cannot show the picture: .*compositor.*[^ ]' "$work/stderr" ||
            fail "compositor gone: the message does not say why"
    else
        fail "compositor gone: exit status $status, not 1 (124: still running after 5 s)"
    fi
fi

if ((failed)); then
    exit 1
fi
echo "wayland_e2e: all passed"
