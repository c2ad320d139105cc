#!/usr/bin/env bash
# Installs the Debian packages that building (and, with --test, testing) needs,
# and only those that are missing. Uses sudo when not run as root.
#
#   tools/install-deps.sh          # build and run the demo
#   tools/install-deps.sh --test   # also the tests' tools: Xvfb, xdotool, ImageMagick and
#                                  # openbox (window), tmux (terminal), strace and ffmpeg
#                                  # (capture), Emscripten, Chromium and npm (web page),
#                                  # sway, grim, jq and wtype (the window under Wayland), xterm (the
#                                  # terminal's sixel images), clang's libFuzzer (the fuzzers)
#   tools/install-deps.sh --web    # only what ./web.sh needs to build the page (Emscripten)
#   tools/install-deps.sh --platforms  # only what tests/platforms.sh needs: the cross
#                                  # compilers for aarch64, s390x and Windows, qemu-user and
#                                  # wine (tests/platforms.sh fetches Debian's source packages
#                                  # of zlib, libpng and giflib itself); --test
#                                  # installs these too, and clang
set -euo pipefail

packages=(build-essential cmake pkg-config libsdl2-dev libpng-dev libgif-dev libcli11-dev
          libgtest-dev libgmock-dev libbenchmark-dev)
# The window on Wayland speaks to the compositor itself: libwayland-client, the
# xdg-shell protocols' XML and wayland-scanner to generate their code, and
# xkbcommon for the keyboard.
packages+=(libwayland-dev libwayland-bin wayland-protocols libxkbcommon-dev)
web=(emscripten python3)
# tests/platforms.sh: other processors and systems.
platforms=(g++-aarch64-linux-gnu g++-s390x-linux-gnu qemu-user-static g++-mingw-w64-x86-64-posix
           libz-mingw-w64-dev wine64 dpkg-dev ninja-build)
if [[ "${1:-}" == "--test" ]]; then
    packages+=(xvfb xauth xdotool imagemagick x11-utils libx11-dev openbox clang-format dpkg-dev
               tmux strace ffmpeg)
    packages+=("${web[@]}" chromium clang)
    # The window under a headless Wayland compositor, and keys typed into it.
    packages+=(sway grim jq wtype)
    # The terminal's sixel test: a real xterm (and python3, above, to compare).
    packages+=(xterm)
    # The fuzzers: libFuzzer and the sanitizers' runtimes for clang.
    packages+=(libclang-rt-dev)
elif [[ "${1:-}" == "--web" ]]; then
    packages=("${web[@]}")
fi

sudo=()
if [[ $(id -u) -ne 0 ]] && command -v sudo >/dev/null; then
    sudo=(sudo)
fi

# --- tests/platforms.sh ------------------------------------------------------------
# Its toolchains. With --test, what cannot be installed is said and left out:
# tests/platforms.sh then skips the target.
install_platforms() {
    local p lacking=()
    for p in "${platforms[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
            lacking+=("$p")
    done
    [[ ${#lacking[@]} -eq 0 ]] && return 0
    echo "install-deps: installing ${lacking[*]}" >&2
    "${sudo[@]}" apt-get update -qq || return 1
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
        "${lacking[@]}"
}
if [[ "${1:-}" == "--platforms" ]]; then
    install_platforms
    exit
elif [[ "${1:-}" == "--test" ]]; then
    install_platforms ||
        echo "install-deps: the other platforms' tools could not all be installed;" \
            "tests/platforms.sh skips the targets that lack them" >&2
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
# Node.js and npm may come from elsewhere than Debian (NodeSource's nodejs
# holds npm, and conflicts with Debian's): only a missing command counts.
if [[ "${1:-}" == "--test" ]]; then
    command -v node >/dev/null || missing+=(nodejs)
    command -v npm >/dev/null || missing+=(npm)
fi
[[ ${#missing[@]} -eq 0 ]] && exit 0

if ! command -v apt-get >/dev/null; then
    echo "install-deps: these packages are missing and apt-get is not available: ${missing[*]}" >&2
    exit 1
fi
if [[ $(id -u) -ne 0 ]]; then
    if ! command -v sudo >/dev/null; then
        echo "install-deps: need root or sudo to install: ${missing[*]}" >&2
        exit 1
    fi
    sudo=(sudo)
fi
echo "install-deps: installing ${missing[*]}" >&2
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
