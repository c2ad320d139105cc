# private_xvfb.sh - sourced by the scripts that show trefoil in a real X11
# window: starts an X server of their own.
#
#   source private_xvfb.sh
#   start_private_xvfb 1280x1024x24 "$work" || exit 1   # sets xvfb, exports DISPLAY
#   ... kill "$xvfb" when done ...
#
# Xvfb picks a free display number itself and writes it once it accepts
# connections. -br: a black root window, so anything not black is a client's.
# Its log goes to $work/xvfb.log, and is printed if it does not start within
# ten seconds.

start_private_xvfb() {
    local screen=$1 work=$2 i
    Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -br -noreset 3>"$work/display" \
        >"$work/xvfb.log" 2>&1 &
    xvfb=$!
    for ((i = 0; i < 100; i++)); do
        [[ -s $work/display ]] && break
        sleep 0.1
    done
    if [[ ! -s $work/display ]]; then
        echo "Xvfb did not start:" >&2
        cat "$work/xvfb.log" >&2
        return 1
    fi
    export DISPLAY=":$(tr -d '[:space:]' <"$work/display")"
    unset WAYLAND_DISPLAY
}
