# window_checks.sh - what the window tests share, for them to source: the
# end of a process awaited, and what a screenshot shows of the demo's window.
#
#   wait_exit PID SECONDS                          # its status; 124 if it had to be killed
#   expect_clean_exit HOW                          # the run in $trefoil_pid ends with 0 within 5 s
#   picture_counts SHOT WX WY WW WH PX PY PW PH
#   judge_picture WHAT COUNTS [PREFIX]             # picture_counts' line as a picture of the demo
#
# Counts over the window at WX,WY of size WWxWH in the screenshot SHOT, with
# the picture expected at PX,PY size PWxPH (window coordinates), and prints:
# red blue green outside_window outside_picture (lit pixels of the red and
# blue ramps, green ones, which the demo never draws, and lit pixels outside
# the window and outside the picture).
picture_counts() {
    local shot=$1 wx=$2 wy=$3 ww=$4 wh=$5 px=$6 py=$7 pw=$8 ph=$9
    local size
    size=$(convert "$shot" -format '%w' info:) || return 1
    # Raw RGB, one pixel a line, in row order from the top-left corner.
    convert "$shot" -depth 8 rgb:- | od -An -v -tu1 -w3 | awk \
        -v width="$size" -v wx="$wx" -v wy="$wy" -v ww="$ww" -v wh="$wh" \
        -v px="$px" -v py="$py" -v pw="$pw" -v ph="$ph" '
        {
            n = NR - 1; x = n % width; y = int(n / width); r = $1; g = $2; b = $3
            if (r + g + b == 0) next
            inWindow = x >= wx && x < wx + ww && y >= wy && y < wy + wh
            if (!inWindow) { outsideWindow++; next }
            inPicture = x >= wx + px && x < wx + px + pw && y >= wy + py && y < wy + py + ph
            if (!inPicture) { outsidePicture++; next }
            if (r >= 48 && g <= 8 && b * 4 <= r) red++
            if (b >= 48 && g <= 8 && r * 4 <= b) blue++
            if (g > 8) green++
        }
        END { printf "%d %d %d %d %d\n", red, blue, green, outsideWindow, outsidePicture }'
}

# Waits up to $2 seconds for process $1 to end; its status, or 124 if it had
# to be killed.
wait_exit() {
    local pid=$1 limit=$2 i
    for ((i = 0; i < limit * 10; i++)); do
        if ! kill -0 "$pid" 2>/dev/null; then
            wait "$pid"
            return $?
        fi
        sleep 0.1
    done
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    return 124
}

# Ends the run whose process is $trefoil_pid and checks that it ends with
# status 0 within 5 s; $1 says how it was ended. Reports through the sourcing
# script's fail, and shows what the run wrote to $work/stderr.
expect_clean_exit() {
    local how=$1 status start
    start=$(date +%s%N)
    wait_exit "$trefoil_pid" 5
    status=$?
    trefoil_pid=
    echo "$(basename "$0" .sh): $how: exit status $status after" \
        "$((($(date +%s%N) - start) / 1000000)) ms"
    ((status == 0)) || fail "$how: exit status $status (124: still running after 5 s)"
    if [[ -s $work/stderr ]]; then
        echo "$(basename "$0" .sh): note, $how: trefoil wrote to standard error:" >&2
        cat "$work/stderr" >&2
    fi
}

# Judges the counts picture_counts printed for the screenshot $work/shot.png
# (what $1 names) as the demo's picture: both ramps, no green, nothing lit
# outside the window or the 4:3 picture; reports through the sourcing script's
# fail, and keeps the screenshot as PREFIX$1.png in $TREFOIL_E2E_SHOTS.
judge_picture() {
    local what=$1 counts=$2 prefix=${3:-}
    local red blue green outsideWindow outsidePicture
    read -r red blue green outsideWindow outsidePicture <<<"$counts"
    echo "$(basename "$0" .sh): $what: red $red, blue $blue, green $green, lit outside the window" \
        "$outsideWindow, lit in the black bars $outsidePicture"
    ((red > 1000)) || fail "$what: too few reddish pixels ($red)"
    ((blue > 1000)) || fail "$what: too few bluish pixels ($blue)"
    ((green == 0)) || fail "$what: $green pixels with green in them; the palette has none"
    ((outsideWindow == 0)) || fail "$what: $outsideWindow lit pixels outside the window"
    ((outsidePicture == 0)) || fail "$what: $outsidePicture lit pixels outside the 4:3 picture"
    cp "$work/shot.png" "${TREFOIL_E2E_SHOTS:-$work}/${prefix}${what// /_}.png" 2>/dev/null
}
