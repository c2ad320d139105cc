#!/usr/bin/env bash
# terminal_e2e.sh - trefoil in a real terminal: tmux, detached, 200x60.
#
#   terminal_e2e.sh <trefoil>
#
# Each run starts trefoil in a fresh tmux session through a wrapper that
# records `stty -g` before and after and trefoil's exit status. Checks that
# the picture shows both colour ramps on black in a 4:3 block in the middle
# (in 24-bit colour and in 256 colours), that it is fitted afresh when the
# terminal is resized, and that a key, Ctrl-C, SIGTERM, SIGHUP and SIGSEGV
# each end the run with the terminal as it was (the same stty settings, the
# alternate screen left), with status 0 for a key, Ctrl-C and SIGTERM and the
# signal's own status for the others. Also that without a display trefoil
# picks the terminal by itself and says so in one line. Exits 77 (skipped)
# if tmux is missing. Every wait has a time limit.
set -uo pipefail

if [[ $# -ne 1 || ${1:-} == --help ]]; then
    echo "usage: $0 <trefoil>" >&2
    [[ ${1:-} == --help ]] && exit 0 || exit 2
fi
trefoil=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
if ! command -v tmux >/dev/null; then
    echo "terminal_e2e: skipped, tmux is not installed" >&2
    exit 77
fi

work=$(mktemp -d)
socket=$work/tmux.sock
tm() { tmux -S "$socket" -f /dev/null "$@"; }
cleanup() {
    for pidfile in "$work"/*.pid; do
        [[ -s $pidfile ]] && kill -9 "$(cat "$pidfile")" 2>/dev/null
    done
    tm kill-server 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

failed=0
fail() {
    echo "terminal_e2e: FAIL: $*" >&2
    failed=1
}

# One session that lasts the whole script keeps the server up between runs:
# a server whose last session has just ended may still be exiting when the
# next run asks for a new one on the same socket.
tm new-session -d -s keeper "sleep 3600" || {
    echo "terminal_e2e: FAIL: tmux could not start its server" >&2
    exit 1
}

# The wrapper: run name, then trefoil's command line. trefoil runs in the
# foreground of the pane's shell, as a user would run it; its process id is
# written first (exec keeps it).
cat >"$work/run.sh" <<'WRAPPER'
#!/usr/bin/env bash
name=$1
shift
cd "$(dirname "$0")"
ulimit -c 0
stty -g >"$name.stty-before"
bash -c 'echo $$ >"$0"; exec "$@"' "$name.pid" "$@" 2>"$name.stderr"
echo $? >"$name.status"
stty -g >"$name.stty-after"
echo "terminal_e2e: $name ended"
exec sleep 600
WRAPPER
chmod +x "$work/run.sh"

# Waits up to $2 tenths of a second for the command $1 to succeed.
wait_for() {
    local i
    for ((i = 0; i < $2; i++)); do
        eval "$1" && return 0
        sleep 0.1
    done
    return 1
}

alternate() { tm display-message -p -t "$1" '#{alternate_on}'; }

# Starts trefoil in session $1, with the environment settings $2 (for env),
# and the arguments that follow.
start() {
    local name=$1 environment=$2
    shift 2
    # shellcheck disable=SC2086 # the settings are words for env
    tm new-session -d -x 200 -y 60 -s "$name" env $environment "$work/run.sh" "$name" \
        "$trefoil" "$@" || {
        fail "$name: tmux could not start the session"
        return 1
    }
    if ! wait_for "[[ -s $work/$name.pid && \$(alternate $name) == 1 ]]" 100; then
        fail "$name: trefoil did not switch to the alternate screen within 10 s"
        cat "$work/$name.stderr" >&2 2>/dev/null
        return 1
    fi
    sleep 1  # some frames
}

# Counts over the pane's cells, from `capture-pane -e`: a cell shows one or
# two colours (space: background; upper half: foreground over background;
# lower half: the other way; full block: foreground). Prints: red blue green
# lit-outside-the-block, for the block of columns [$2, $3) and rows [$4, $5).
analyse() {
    tm capture-pane -p -e -t "$1" | LC_ALL=C awk -v left="$2" -v right="$3" -v top="$4" \
        -v bottom="$5" '
        function rgb(params, i,    n, p) {
            # The colour that SGR parameters from i on set, as "r g b".
            n = split(params, p, ";")
            if (p[i + 1] == 2) return p[i + 2] " " p[i + 3] " " p[i + 4]
            return cube(p[i + 2])
        }
        function cube(n,    levels, r, g, b, grey) {
            split("0 95 135 175 215 255", levels, " ")
            if (n >= 232) { grey = 8 + 10 * (n - 232); return grey " " grey " " grey }
            if (n < 16) return "0 0 0"
            n -= 16; r = int(n / 36); g = int(n / 6) % 6; b = n % 6
            return levels[r + 1] " " levels[g + 1] " " levels[b + 1]
        }
        function sgr(params,    n, p, i) {
            n = split(params, p, ";")
            if (n == 0) { fg = bg = "0 0 0"; return }
            for (i = 1; i <= n; i++) {
                if (p[i] == "" || p[i] == 0) { fg = bg = "0 0 0" }
                else if (p[i] == 39) fg = "0 0 0"
                else if (p[i] == 49) bg = "0 0 0"
                else if (p[i] == 38 || p[i] == 48) {
                    c = rgb(params, i)
                    if (p[i] == 38) fg = c; else bg = c
                    i += (p[i + 1] == 2) ? 4 : 2
                }
            }
        }
        function count(colour, row, col,    c, r, g, b) {
            split(colour, c, " "); r = c[1] + 0; g = c[2] + 0; b = c[3] + 0
            if (r + g + b == 0) return
            if (col < left || col >= right || row < top || row >= bottom) { outside++; return }
            if (r >= 48 && g <= 8 && b * 4 <= r) red++
            if (b >= 48 && g <= 8 && r * 4 <= b) blue++
            if (g > 8) green++
        }
        BEGIN { esc = sprintf("%c", 27); fg = bg = "0 0 0" }
        {
            row = NR - 1; col = 0; line = $0
            while (length(line) > 0) {
                if (substr(line, 1, 2) == esc "[") {
                    end = match(line, /[@-~]/)
                    rest = substr(line, 3)
                    m = match(rest, /[@-~]/)
                    if (substr(rest, m, 1) == "m") sgr(substr(rest, 1, m - 1))
                    line = substr(rest, m + 1)
                    continue
                }
                ch = substr(line, 1, 1)
                if (ch == "\342") {
                    glyph = substr(line, 3, 1); line = substr(line, 4)
                    if (glyph == "\200") { count(fg, row, col); count(bg, row, col) }
                    else if (glyph == "\204") { count(bg, row, col); count(fg, row, col) }
                    else { count(fg, row, col) }
                } else {
                    line = substr(line, 2)
                    count(bg, row, col)
                }
                col++
            }
        }
        END { printf "%d %d %d %d\n", red, blue, green, outside }'
}

check_picture() {
    local name=$1 what=$2 red blue green outside
    shift 2
    read -r red blue green outside <<<"$(analyse "$name" "$@")"
    echo "terminal_e2e: $name, $what: red $red, blue $blue, green $green, lit outside the block $outside"
    ((red > 300)) || fail "$name, $what: too few red cells ($red)"
    ((blue > 300)) || fail "$name, $what: too few blue cells ($blue)"
    ((green == 0)) || fail "$name, $what: $green cells with green in them; the palette has none"
    ((outside == 0)) || fail "$name, $what: $outside lit cells outside the 4:3 block"
}

# Ends nothing itself: waits for the run to end and checks how it ended.
expect_end() {
    local name=$1 want=$2 status
    if ! wait_for "[[ -s $work/$name.status ]]" 100; then
        fail "$name: still running 10 s later"
        return
    fi
    wait_for "[[ -s $work/$name.stty-after ]]" 20
    status=$(cat "$work/$name.status")
    echo "terminal_e2e: $name: exit status $status, alternate screen $(alternate "$name")"
    [[ $status == "$want" ]] || fail "$name: exit status $status, not $want"
    [[ $(cat "$work/$name.stty-before") == $(cat "$work/$name.stty-after") ]] ||
        fail "$name: the terminal's settings were not restored"
    wait_for "[[ \$(alternate $name) == 0 ]]" 20 || fail "$name: still on the alternate screen"
    tm capture-pane -p -t "$name" | grep -q "terminal_e2e: $name ended" ||
        fail "$name: the ordinary screen was not back"
    tm kill-session -t "$name" 2>/dev/null
}

# --- a key: the picture, a resize, --stats ---------------------------------------
if start key COLORTERM=truecolor --terminal --stats; then
    # 200x60 cells: a 160x120 picture, 160x60 cells from column 20.
    check_picture key "200x60, 24-bit" 20 180 0 60
    # 120x40: 107x80 pixels, 107x40 cells from column 6.
    tm resize-window -t key -x 120 -y 40
    sleep 0.5
    check_picture key "resized to 120x40" 6 113 0 40
    tm send-keys -t key q
    expect_end key 0
    stats=$(cat "$work/key.stderr")
    echo "terminal_e2e: --stats: $stats"
    [[ $stats == *"terminal, truecolor, 107x40 cells of 1:2, at most 30 frames/s"* ]] ||
        fail "--stats does not say how the picture was shown: $stats"
fi

# --- every frame, at 160x50: what --stats says against what tmux received ----------
# tmux copies what the pane is sent into a file (pipe-pane): the frames that
# began a synchronized update there are the frames shown, and their bytes are
# the bytes --stats counts. The rate is printed, not asserted.
for colours in truecolor 256; do
    name=rate-$colours
    environment=COLORTERM=truecolor
    [[ $colours == 256 ]] && environment=COLORTERM=
    # shellcheck disable=SC2086 # the settings are words for env
    tm new-session -d -x 160 -y 50 -s "$name" env $environment "$work/run.sh" "$name" \
        "$trefoil" --terminal --stats || fail "$name: tmux could not start the session"
    tm pipe-pane -t "$name" -o "cat >'$work/$name.received'"
    wait_for "[[ -s $work/$name.pid && \$(alternate $name) == 1 ]]" 100 ||
        fail "$name: trefoil did not switch to the alternate screen within 10 s"
    sleep 4
    tm send-keys -t "$name" q
    expect_end "$name" 0
    stats=$(cat "$work/$name.stderr")
    echo "terminal_e2e: $name: $stats"
    read -r drawn shown each dropped < <(sed -nE \
        's/^trefoil: ([0-9]+) frames drawn in .* ([0-9]+) frames shown \(([0-9.]+) KB each\), ([0-9]+) dropped$/\1 \2 \3 \4/p' \
        <<<"$stats")
    if [[ -z ${drawn:-} ]]; then
        fail "$name: no frames shown and dropped in --stats: $stats"
        continue
    fi
    ((shown + dropped == drawn)) || fail "$name: $shown shown and $dropped dropped of $drawn drawn"
    # tmux's copy may still be on its way into the file.
    count_begun() { grep -ao $'\x1b\\[?2026h' "$work/$name.received" | wc -l; }
    wait_for "(( \$(count_begun) >= shown + 1 ))" 30
    begun=$(count_begun)
    bytes=$(stat -c %s "$work/$name.received")
    echo "terminal_e2e: $name: tmux received $bytes bytes, $begun frames begun (one the mode set's)"
    ((begun == shown + 1)) || fail "$name: tmux saw $begun frames begin, --stats says $shown + 1"
    # The bytes a frame, as --stats rounds them (0.1 KB), against what tmux got
    # less the take-over and give-back sequences (under 100 bytes).
    awk -v b="$bytes" -v n="$shown" -v e="$each" 'BEGIN { exit !(n > 0 && (b - e * 1000 * n) / n < 150 && (e * 1000 * n - b) / n < 150) }' ||
        fail "$name: tmux received $bytes bytes, --stats says $shown frames of $each KB"
done

# --- 256 colours -------------------------------------------------------------------
if start palette COLORTERM= --terminal; then
    check_picture palette "200x60, 256 colours" 20 180 0 60
    tm send-keys -t palette Left
    expect_end palette 0
fi

# --- signals -------------------------------------------------------------------------
if start interrupt COLORTERM=truecolor --terminal; then
    tm send-keys -t interrupt C-c
    expect_end interrupt 0
fi
for signal in TERM HUP SEGV; do
    name=signal-$signal
    if start "$name" COLORTERM=truecolor --terminal; then
        kill -"$signal" "$(cat "$work/$name.pid")"
        case $signal in
            TERM) want=0 ;;
            HUP) want=$((128 + 1)) ;;
            SEGV) want=$((128 + 11)) ;;
        esac
        expect_end "$name" "$want"
    fi
done

# --- no display: the terminal is chosen, and trefoil says so -------------------------
# (A build without the window has nothing else to choose, and nothing to say.)
with_window=1
[[ $(env -u DISPLAY -u WAYLAND_DISPLAY "$trefoil" --window </dev/null 2>&1 >/dev/null) == \
    *"has no window host"* ]] && with_window=0
if start automatic "-u DISPLAY -u WAYLAND_DISPLAY COLORTERM=truecolor"; then
    tm send-keys -t automatic x
    expect_end automatic 0
    note=$(cat "$work/automatic.stderr")
    echo "terminal_e2e: without a display: ${note:-(nothing said)}"
    if ((with_window)); then
        [[ $(wc -l <"$work/automatic.stderr") -eq 1 && $note == *"showing the demo in the terminal"* ]] ||
            fail "without a display: not one line saying the terminal is used: $note"
    else
        [[ -z $note ]] || fail "without a window host: trefoil said: $note"
    fi
fi

if ((failed)); then
    exit 1
fi
echo "terminal_e2e: all passed"
