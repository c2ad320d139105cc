#!/usr/bin/env bash
# window_e2e.sh - trefoil in a real X11 window, under its own Xvfb.
#
#   window_e2e.sh <trefoil> <x11-close-request>
#
# Checks that the window opens at 4:3 and shows both colour ramps on black,
# that the picture stays 4:3 and boxed in black when the window is resized,
# that a key (a character key, an extended key), a close request from the
# window manager's side, and an interrupt each end the run with status 0 within
# a few seconds, and that without any display trefoil fails at once with one
# line on standard error. Then, under a window manager (openbox), the
# window's options and keys: --stats reports 50 frames a second or more and
# the path the picture took, --fullscreen fills the screen, Alt+Enter and F11
# toggle fullscreen without ending the run, --scale and --renderer do as
# asked. Exits 77 (skipped) if Xvfb, xdotool, ImageMagick or openbox is
# missing. Every wait has a time limit. With TREFOIL_E2E_SHOTS set to a
# folder, the screenshots checked are kept there.
set -uo pipefail

if [[ $# -ne 2 || ${1:-} == --help ]]; then
    echo "usage: $0 <trefoil> <x11-close-request>" >&2
    [[ ${1:-} == --help ]] && exit 0 || exit 2
fi
trefoil=$1
closer=$2
for tool in Xvfb xdotool import convert openbox; do
    if ! command -v "$tool" >/dev/null; then
        echo "window_e2e: skipped, $tool is not installed" >&2
        exit 77
    fi
done

work=$(mktemp -d)
xvfb=
trefoil_pid=
wm=
cleanup() {
    [[ -n $trefoil_pid ]] && kill -9 "$trefoil_pid" 2>/dev/null
    [[ -n $wm ]] && kill "$wm" 2>/dev/null
    [[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

failed=0
fail() {
    echo "window_e2e: FAIL: $*" >&2
    failed=1
}

source "$(dirname "$0")/private_xvfb.sh"
source "$(dirname "$0")/window_checks.sh"
start_private_xvfb 1280x1024x24 "$work" || exit 1
unset SDL_VIDEODRIVER
echo "window_e2e: Xvfb on $DISPLAY"

# Starts trefoil with the options given and waits for its window; sets
# trefoil_pid and window.
start_trefoil() {
    "$trefoil" "$@" </dev/null >"$work/stdout" 2>"$work/stderr" &
    trefoil_pid=$!
    window=$(timeout -k 2 10 xdotool search --sync --onlyvisible --name '^trefoil$' 2>/dev/null | head -n 1)
    if [[ -z $window ]]; then
        fail "no window titled trefoil within 10 s"
        cat "$work/stderr" >&2
        return 1
    fi
    sleep 1  # some frames
}

# Screenshot of the whole screen, and counts over the window at $1,$2 of size
# $3x$4 with the picture expected at $5,$6 size $7x$8 (window coordinates).
# Prints: red blue green outside_window outside_picture.
analyse() {
    timeout -k 2 20 import -window root "$work/shot.png" || return 1
    picture_counts "$work/shot.png" "$@"
}

check_picture() {
    local what=$1
    shift
    local counts
    counts=$(analyse "$@") || {
        fail "$what: no screenshot"
        return
    }
    judge_picture "$what" "$counts"
}

geometry() {
    local X Y WIDTH HEIGHT
    eval "$(xdotool getwindowgeometry --shell "$window" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
    echo "$X $Y $WIDTH $HEIGHT"
}

# --- a key ends the run ---------------------------------------------------------
for key in q Left; do
    echo "window_e2e: run ended by key $key"
    start_trefoil || continue
    read -r x y w h <<<"$(geometry)"
    echo "window_e2e: window ${w}x$h at $x,$y"
    if ((w * 3 - h * 4 > 3 || h * 4 - w * 3 > 3)); then
        fail "window opened at ${w}x$h, not 4:3"
    fi
    if [[ $key == q ]]; then
        check_picture "default window" "$x" "$y" "$w" "$h" 0 0 "$w" "$h"

        # Wider than 4:3: pillar-boxed. Taller: letter-boxed. Xvfb has no
        # window manager, so the window takes exactly the size asked for.
        timeout 5 xdotool windowmove --sync "$window" 0 0
        timeout 5 xdotool windowsize --sync "$window" 1200 600
        sleep 0.5
        check_picture "pillar-boxed 1200x600" 0 0 1200 600 200 0 800 600
        timeout 5 xdotool windowsize --sync "$window" 640 900
        sleep 0.5
        check_picture "letter-boxed 640x900" 0 0 640 900 0 210 640 480
    fi
    timeout 5 xdotool windowfocus --sync "$window" || fail "could not focus the window"
    timeout 5 xdotool key "$key"
    expect_clean_exit "key $key"
done

# --- closing the window ends the run ----------------------------------------------
echo "window_e2e: run ended by closing the window"
if start_trefoil; then
    "$closer" "$window" || fail "could not send the close request"
    expect_clean_exit "close request"
fi

# --- a termination request ends the run---------------------------------------------------
# (A script starts background jobs with SIGINT ignored, so Ctrl-C's signal
# cannot be sent this way; SIGTERM takes the same path through SDL.)
echo "window_e2e: run ended by SIGTERM"
if start_trefoil; then
    kill -TERM "$trefoil_pid"
    expect_clean_exit "SIGTERM"
fi

# --- another program destroys the window -----------------------------------------------
# Xlib's own report is six lines; trefoil says it in one, with status 1.
echo "window_e2e: the window destroyed by another program"
if start_trefoil; then
    "$closer" --destroy "$window" || fail "could not destroy the window"
    wait_exit "$trefoil_pid" 5
    status=$?
    trefoil_pid=
    echo "window_e2e: exit status $status, standard error: $(cat "$work/stderr")"
    ((status == 1)) || fail "window destroyed: exit status $status, not 1"
    [[ $(wc -l <"$work/stderr") == 1 && $(cat "$work/stderr") == "trefoil: "* ]] ||
        fail "window destroyed: not one line naming trefoil on standard error"
fi

# --- --fullscreen with no window manager: a window that covers the screen ---------------
# Nothing grants desktop fullscreen here; the window must cover the screen by
# itself, the picture whole, and F11 bring the window back.
echo "window_e2e: --fullscreen without a window manager"
read -r screen_w screen_h <<<"$(xdotool getdisplaygeometry)"
if start_trefoil --fullscreen; then
    read -r x y w h <<<"$(geometry)"
    echo "window_e2e: --fullscreen, no window manager: window ${w}x$h at $x,$y"
    ((x == 0 && y == 0 && w == screen_w && h == screen_h)) ||
        fail "--fullscreen without a window manager: window ${w}x$h at $x,$y, not the screen"
    picture_h=$((screen_w * 3 / 4))
    check_picture "fullscreen without a window manager" 0 0 "$screen_w" "$screen_h" 0 \
        $(((screen_h - picture_h) / 2)) "$screen_w" "$picture_h"
    timeout 5 xdotool windowfocus --sync "$window" || fail "could not focus the window"
    timeout 5 xdotool key F11
    sleep 1
    read -r x y w h <<<"$(geometry)"
    echo "window_e2e: after F11: window ${w}x$h at $x,$y"
    ((w < screen_w && h < screen_h)) || fail "F11 without a window manager: still ${w}x$h"
    timeout 5 xdotool key q
    expect_clean_exit "--fullscreen without a window manager"
fi

# --- no display at all -----------------------------------------------------------------
echo "window_e2e: no display"
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER timeout -k 2 10 "$trefoil" </dev/null \
    >"$work/stdout" 2>"$work/stderr"
status=$?
echo "window_e2e: exit status $status, standard error: $(cat "$work/stderr")"
((status != 0 && status != 124)) || fail "without a display: exit status $status"
lines=$(wc -l <"$work/stderr")
((lines == 1)) || fail "without a display: $lines lines on standard error, not one"
grep -q "^trefoil: cannot start SDL's video: " "$work/stderr" ||
    fail "without a display: the message does not say what failed"

# --- the window's options and keys, under a window manager -----------------------------------
# Desktop fullscreen is the window manager's to grant (Xvfb alone keeps the
# window's size), so from here on one runs; it manages the windows opened
# after it starts.
echo "window_e2e: under a window manager"
openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm=$!
sleep 1
read -r screen_w screen_h <<<"$(xdotool getdisplaygeometry)"

# Presses keys in the window and gives the window manager time to act.
press() {
    timeout 5 xdotool windowfocus --sync "$window" || fail "could not focus the window"
    timeout 5 xdotool key "$@"
    sleep 1
}

# The window covers the whole screen ($1 = yes) or has the size $2x$3.
expect_size() {
    local what=$1 w=$2 h=$3 x y ww wh
    read -r x y ww wh <<<"$(geometry)"
    echo "window_e2e: $what: window ${ww}x$wh at $x,$y"
    ((ww == w && wh == h)) || fail "$what: window ${ww}x$wh, not ${w}x$h"
}

# The line --stats printed: at least 50 frames a second, and the path named.
expect_stats() {
    local what=$1 path=$2 line rate
    line=$(cat "$work/stderr")
    rate=$(sed -nE 's/^trefoil: [0-9]+ frames drawn in [0-9.]+ s, ([0-9]+)\.[0-9] frames\/s; .*/\1/p' \
        <<<"$line")
    [[ -n $rate ]] || fail "$what: no stats line on standard error"
    ((${rate:-0} >= 50)) || fail "$what: ${rate:-no} frames a second, fewer than 50"
    grep -q "; $path" <<<"$line" || fail "$what: the path is not '$path'"
}

echo "window_e2e: --stats"
if start_trefoil --stats; then
    sleep 3
    press q
    expect_clean_exit "--stats"
    expect_stats "--stats" "cpu: scaler into the window surface, 960x720 picture in 960x720, "
fi

echo "window_e2e: --fullscreen"
if start_trefoil --fullscreen; then
    expect_size "--fullscreen" "$screen_w" "$screen_h"
    # The screen is 5:4: the 4:3 picture fills its width, letter-boxed.
    picture_h=$((screen_w * 3 / 4))
    check_picture "fullscreen" 0 0 "$screen_w" "$screen_h" 0 $(((screen_h - picture_h) / 2)) \
        "$screen_w" "$picture_h"
    press q
    expect_clean_exit "--fullscreen"
fi

echo "window_e2e: Alt+Enter and F11"
if start_trefoil; then
    expect_size "opened" 960 720
    press alt+Return
    expect_size "after Alt+Enter" "$screen_w" "$screen_h"
    kill -0 "$trefoil_pid" 2>/dev/null || fail "Alt+Enter ended the run"
    check_picture "fullscreen by Alt+Enter" 0 0 "$screen_w" "$screen_h" 0 \
        $(((screen_h - screen_w * 3 / 4) / 2)) "$screen_w" $((screen_w * 3 / 4))
    press alt+Return
    expect_size "after Alt+Enter again" 960 720
    press F11
    expect_size "after F11" "$screen_w" "$screen_h"
    kill -0 "$trefoil_pid" 2>/dev/null || fail "F11 ended the run"
    press F11
    expect_size "after F11 again" 960 720
    press q
    expect_clean_exit "q after the toggles"
fi

echo "window_e2e: --scale 2"
if start_trefoil --scale 2; then
    expect_size "--scale 2" 640 480
    press q
    expect_clean_exit "--scale 2"
fi

for renderer in cpu gpu; do
    echo "window_e2e: --renderer $renderer"
    if start_trefoil --renderer "$renderer" --stats; then
        sleep 2
        press q
        expect_clean_exit "--renderer $renderer"
        path="cpu: scaler into the window surface"
        [[ $renderer == gpu ]] && path="gpu: SDL renderer"
        expect_stats "--renderer $renderer" "$path"
    fi
done

if ((failed)); then
    exit 1
fi
echo "window_e2e: all passed"
