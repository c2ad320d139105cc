#!/usr/bin/env bash
# Installs the Debian packages that building (and, with --test, testing) needs,
# and only those that are missing. Uses sudo when not run as root.
#
#   tools/install-deps.sh          # build and run the demo
#   tools/install-deps.sh --test   # also the tests' tools: Xvfb, xdotool, ImageMagick and
#                                  # openbox (window), tmux (terminal), strace and ffmpeg
#                                  # (capture), Emscripten, Chromium and npm (web page),
#                                  # clang and its libFuzzer (the fuzzers)
#   tools/install-deps.sh --web    # only what ./web.sh needs to build the page (Emscripten)
set -euo pipefail

packages=(build-essential cmake pkg-config libsdl2-dev libpng-dev libgif-dev libcli11-dev
          libgtest-dev libgmock-dev libbenchmark-dev)
web=(emscripten python3)
if [[ "${1:-}" == "--test" ]]; then
    packages+=(xvfb xauth xdotool imagemagick x11-utils libx11-dev openbox clang-format dpkg-dev
               tmux strace ffmpeg)
    packages+=("${web[@]}" chromium)
    # The fuzzers: clang with libFuzzer and the sanitizers' runtimes.
    packages+=(clang libclang-rt-dev)
elif [[ "${1:-}" == "--web" ]]; then
    packages=("${web[@]}")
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
sudo=()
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
