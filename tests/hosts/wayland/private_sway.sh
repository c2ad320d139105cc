# private_sway.sh - sourced by the scripts that show trefoil in a real
# Wayland window: starts a compositor of their own, sway without a screen.
#
#   source private_sway.sh
#   start_private_sway 1280x1024 "$work" || ...   # sets sway; exports XDG_RUNTIME_DIR,
#                                               # WAYLAND_DISPLAY and SWAYSOCK
#   ... kill "$sway" when done ...
#
# sway runs on wlroots' headless backend, drawing with pixman on the CPU, one
# output of the size given at 60 Hz, on black, with no bar and no Xwayland.
# Windows titled "trefoil" float, without borders, so that they keep the
# size they ask for and their picture is all there is inside their
# rectangle. sway refuses to run as root: then it runs as the user nobody
# (through setpriv), with a runtime directory of its own in $work, which
# root can still reach. Its log goes to $work/sway.log; if it does not start
# within ten seconds, start_private_sway fails and leaves the log there.

start_private_sway() {
    local size=$1 work=$2 i
    local runtime=$work/runtime
    mkdir -m 700 "$runtime" || return 1
    local as=()
    if [[ $(id -u) -eq 0 ]]; then
        local uid gid
        uid=$(id -u nobody 2>/dev/null || echo 65534)
        gid=$(id -g nobody 2>/dev/null || echo 65534)
        chown "$uid:$gid" "$runtime" || return 1
        chmod 711 "$work"
        as=(setpriv --reuid="$uid" --regid="$gid" --clear-groups)
    fi
    cat >"$work/sway.conf" <<EOF
xwayland disable
output HEADLESS-1 mode ${size}@60Hz position 0 0 bg #000000 solid_color
default_border none
default_floating_border none
for_window [title="^trefoil\$"] floating enable
EOF
    chmod 644 "$work/sway.conf"
    env -i PATH="$PATH" HOME="$runtime" XDG_RUNTIME_DIR="$runtime" WLR_BACKENDS=headless \
        WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman "${as[@]}" sway -c "$work/sway.conf" \
        </dev/null >"$work/sway.log" 2>&1 &
    sway=$!
    local display= ipc=
    for ((i = 0; i < 100; i++)); do
        display=$(find "$runtime" -maxdepth 1 -name 'wayland-[0-9]*' -type s -printf '%f\n' |
            head -n 1)
        ipc=$(find "$runtime" -maxdepth 1 -name 'sway-ipc.*.sock' -type s | head -n 1)
        [[ -n $display && -n $ipc ]] && break
        kill -0 "$sway" 2>/dev/null || break
        sleep 0.1
    done
    if [[ -z $display || -z $ipc ]]; then
        kill "$sway" 2>/dev/null
        wait "$sway" 2>/dev/null
        sway=
        return 1
    fi
    export XDG_RUNTIME_DIR=$runtime WAYLAND_DISPLAY=$display SWAYSOCK=$ipc
    unset DISPLAY
}
