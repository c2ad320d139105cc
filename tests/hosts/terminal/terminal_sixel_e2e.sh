#!/usr/bin/env bash
# terminal_sixel_e2e.sh - trefoil in a real xterm that draws sixel images
# (xterm -ti vt340), under its own Xvfb.
#
#   terminal_sixel_e2e.sh <trefoil> <trefoil-capture>
#
# Checks that --graphics auto chooses sixel there, that a screenshot of the
# window taken while trefoil is stopped shows one of the demo's frames
# exactly as trefoil-capture draws it at twice 320x240, 4:3: every
# pixel where it belongs, each colour index always as one screen colour, that
# colour within a few levels of the palette's (sixel colours are given in
# percent), and black around it; that after a resize the image is three
# times 320x240 (--stats says so). Then that q, SIGTERM and SIGHUP each leave
# xterm as it was: the same stty settings, the same answers to the questions
# trefoil asks (private colour registers, their number, the alternate screen,
# the cursor shown), and the exit status of each. Exits 77 (skipped) if xterm,
# Xvfb, xdotool, ImageMagick or python3 is missing. About 25 seconds.
set -uo pipefail

if [[ $# -ne 2 || ${1:-} == --help ]]; then
    echo "usage: $0 <trefoil> <trefoil-capture>" >&2
    [[ ${1:-} == --help ]] && exit 0 || exit 2
fi
absolute() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
trefoil=$(absolute "$1")
capture=$(absolute "$2")
for tool in xterm Xvfb xdotool import convert python3; do
    if ! command -v "$tool" >/dev/null; then
        echo "terminal_sixel_e2e: skipped, $tool is not installed" >&2
        exit 77
    fi
done

work=$(mktemp -d)
xvfb=
xterm_pid=
cleanup() {
    for pidfile in "$work"/*.pid; do
        [[ -s $pidfile ]] && kill -9 "$(cat "$pidfile")" 2>/dev/null
    done
    [[ -n $xterm_pid ]] && kill "$xterm_pid" 2>/dev/null
    [[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

failed=0
fail() {
    echo "terminal_sixel_e2e: FAIL: $*" >&2
    failed=1
}

source "$(dirname "$0")/../sdl/private_xvfb.sh"
start_private_xvfb 1024x768x24 "$work" || exit 1
echo "terminal_sixel_e2e: Xvfb on $DISPLAY"

# Waits up to $2 tenths of a second for the command $1 to succeed.
wait_for() {
    local i
    for ((i = 0; i < $2; i++)); do
        eval "$1" && return 0
        sleep 0.1
    done
    return 1
}

# The questions trefoil asks whose answers it may change, asked before and
# after it runs: the answers must be the same.
cat >"$work/ask.sh" <<'ASK'
#!/usr/bin/env bash
# ask.sh FILE: the terminal's answers, as bytes in octal, to FILE.
saved=$(stty -g)
stty raw -echo
printf '\033[?1070$p\033[?1;1;0S\033[?1049$p\033[?25$p\033[?2026$p\033[c'
answer=
while IFS= read -r -s -n 1 -t 2 -d '' ch; do
    answer+=$ch
    [[ $ch == c ]] && break
done
stty "$saved"
printf '%s' "$answer" | od -An -c >"$1"
ASK
# The run: answers, stty and trefoil's status around one run of trefoil in
# the foreground, as a user would run it; its process id written first.
cat >"$work/run.sh" <<'RUN'
#!/usr/bin/env bash
name=$1
shift
cd "$(dirname "$0")"
ulimit -c 0
./ask.sh "$name.answers-before"
stty -g >"$name.stty-before"
bash -c 'echo $$ >"$0"; exec "$@"' "$name.pid" "$@" 2>"$name.stderr"
echo $? >"$name.status"
stty -g >"$name.stty-after"
./ask.sh "$name.answers-after"
echo done >"$name.finished"
exec sleep 600
RUN
chmod +x "$work/ask.sh" "$work/run.sh"

# xterm of 120x40 cells of the fixed font (6x13): 720x520 pixels, room for
# the frame at twice 320x240. $2: the number of colour registers it has (a
# VT340 had 16, which trefoil raises to 256 while it runs).
start() {
    local name=$1 registers=$2
    shift 2
    xterm -ti vt340 -geometry 120x40+0+0 -fn fixed -bw 0 -b 0 \
        -xrm "XTerm*numColorRegisters: $registers" -e "$work/run.sh" "$name" \
        "$trefoil" --terminal --stats "$@" &
    xterm_pid=$!
    if ! wait_for "[[ -s $work/$name.pid ]]" 100; then
        fail "$name: trefoil did not start in xterm within 10 s"
        return 1
    fi
    sleep 2  # the answers and some frames
}

# Waits for the run to end; checks its status and that xterm is as it was.
expect_end() {
    local name=$1 want=$2
    if ! wait_for "[[ -s $work/$name.finished ]]" 100; then
        fail "$name: still running 10 s later"
        return
    fi
    local status
    status=$(cat "$work/$name.status")
    echo "terminal_sixel_e2e: $name: exit status $status"
    [[ $status == "$want" ]] || fail "$name: exit status $status, not $want"
    cmp -s "$work/$name.stty-before" "$work/$name.stty-after" ||
        fail "$name: the terminal's settings were not restored"
    if ! cmp -s "$work/$name.answers-before" "$work/$name.answers-after"; then
        fail "$name: xterm answers otherwise after the run: $(tr -s ' \n' ' ' \
            <"$work/$name.answers-before") / $(tr -s ' \n' ' ' <"$work/$name.answers-after")"
    fi
    kill "$xterm_pid" 2>/dev/null
    wait "$xterm_pid" 2>/dev/null
    xterm_pid=
}

# --- the picture ------------------------------------------------------------------
if start picture 16 --graphics auto; then
    pid=$(cat "$work/picture.pid")
    # Three screenshots a second apart, each while trefoil is stopped; the
    # first that shows anything is checked below (a slow machine may show
    # nothing yet at the first).
    for shot in 1 2 3; do
        kill -STOP "$pid"
        sleep 0.5  # xterm draws what it has
        import -window root "$work/screen-$shot.png" || fail "no screenshot"
        kill -CONT "$pid"
        sleep 0.5
    done
    # Resized to 1000x760 pixels (166x58 cells): room for three times
    # 320x240, which the next frames are.
    xdotool search --pid "$xterm_pid" | head -1 | xargs -I{} xdotool windowsize {} 1000 760
    sleep 1
    # q, typed into xterm (the pointer over it gives it the focus).
    xdotool mousemove 300 300 sleep 0.2 key q
    expect_end picture 0
    stats=$(cat "$work/picture.stderr")
    echo "terminal_sixel_e2e: --stats: $stats"
    [[ $stats == *"terminal, sixel, 960x720 (3 times 320x240)"* ]] ||
        fail "--graphics auto did not choose sixel, at three times 320x240 after the resize: $stats"
    drawn=$(sed -nE 's/^trefoil: ([0-9]+) frames drawn.*/\1/p' <<<"$stats")

    # The frames it may have been: from the first to a little past the last drawn.
    "$capture" --format raw --first 0 --count $((${drawn:-300} + 30)) \
        --output "$work/frames.raw" || fail "trefoil-capture failed"
    cat >"$work/match.py" <<'PY'
import sys
screen_path, sw, sh, frames_path, scale = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], int(sys.argv[5])
screen = open(screen_path, "rb").read()
frames = open(frames_path, "rb").read()
w, h = 320 * scale, 240 * scale
def widen(v): return (v << 2) | (v >> 4)
palette = [(0, 0, 0)] * 256
for j in range(1, 64):
    palette[j] = (widen(63 - j), 0, 0)
    palette[j + 63] = (0, 0, widen(63 - j))
def lit(x, y):
    i = 3 * (y * sw + x)
    return screen[i] + screen[i + 1] + screen[i + 2] > 0
# The screenshot's lit box.
rows = [y for y in range(sh) if any(lit(x, y) for x in range(0, 760))]
if not rows:
    print("terminal_sixel_e2e: the screenshot is black"); sys.exit(2)
top, bottom = rows[0], rows[-1]
cols = [x for x in range(0, 760) if any(lit(x, y) for y in range(top, bottom + 1))]
left, right = cols[0], cols[-1]
source_row = [(2 * y + 1) * 200 // (2 * h) for y in range(h)]
for k in range(len(frames) // 64000):
    f = frames[64000 * k:64000 * (k + 1)]
    ys = [y for y in range(h) if any(f[source_row[y] * 320 + x] for x in range(320))]
    xs = [x for x in range(320) if any(f[r * 320 + x] for r in range(200))]
    if not ys or ys[-1] - ys[0] != bottom - top or (xs[-1] - xs[0] + 1) * scale - 1 != right - left:
        continue
    ox, oy = left - xs[0] * scale, top - ys[0]
    if ox < 0 or oy < 0 or ox + w > sw or oy + h > sh:
        continue
    seen = {}
    worst = 0
    ok = True
    for y in range(h):
        row = f[source_row[y] * 320:source_row[y] * 320 + 320]
        base = 3 * ((oy + y) * sw + ox)
        for x in range(w):
            c = row[x // scale]
            i = base + 3 * x
            got = (screen[i], screen[i + 1], screen[i + 2])
            if seen.setdefault(c, got) != got:
                ok = False; break
            worst = max(worst, max(abs(a - b) for a, b in zip(got, palette[c])))
        if not ok or worst > 4:
            ok = False; break
    if ok:
        # Black around the image, within the window.
        around = sum(lit(x, y) for y in range(0, 520) for x in range(0, 720)
                     if not (ox <= x < ox + w and oy <= y < oy + h))
        print(f"terminal_sixel_e2e: the screenshot is frame {k} at {ox},{oy}, {w}x{h}, "
              f"{len(seen)} colours, each one screen colour, at most {worst} levels off; "
              f"{around} lit pixels around it")
        sys.exit(0 if around == 0 else 1)
print("terminal_sixel_e2e: no frame of the capture matches")
sys.exit(1)
PY
    matched=
    for shot in 1 2 3; do
        convert "$work/screen-$shot.png" -depth 8 "rgb:$work/screen.rgb"
        python3 "$work/match.py" "$work/screen.rgb" 1024 768 "$work/frames.raw" 2
        result=$?
        ((result == 2)) && continue
        ((result == 0)) && matched=1
        break
    done
    [[ -n $matched ]] || fail "no frame matches the first screenshot that shows anything"
fi

# --- signals ------------------------------------------------------------------------
for signal in TERM HUP; do
    name=signal-$signal
    if start "$name" 1024 --graphics auto; then
        kill -"$signal" "$(cat "$work/$name.pid")"
        case $signal in
            TERM) want=0 ;;
            HUP) want=$((128 + 1)) ;;
        esac
        expect_end "$name" "$want"
    fi
done

if ((failed)); then
    exit 1
fi
echo "terminal_sixel_e2e: all passed"
