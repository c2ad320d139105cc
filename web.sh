#!/usr/bin/env bash
# Builds the demo as a static web page and serves it on this machine.
#
#   ./web.sh               # build into build-web/site/, then serve it on port 8000
#   ./web.sh --build-only  # build only
#
# The site is two files, build-web/site/index.html and trefoil.js (the
# WebAssembly is inside it). It works opened straight from disk, and any static
# web server can host it as it is.
#
# Needs Debian's emscripten (installed when missing, with sudo when you are not
# root), which brings Node.js and Python 3; Python 3 serves the page.
# build-web/ is configured the first time and then built incrementally, on
# every core or on as many as CMAKE_BUILD_PARALLEL_LEVEL says.
# TREFOIL_WERROR=ON in the environment makes compiler warnings errors, as
# test.sh builds it (and configures build-web/ again).
set -euo pipefail
cd "$(dirname "$0")"

usage() {
    sed -n '2,17s/^# \{0,1\}//p' "$0"
}

build_only=0
for arg in "$@"; do
    case "$arg" in
        --build-only) build_only=1 ;;
        -h | --help)
            usage
            exit 0
            ;;
        *)
            echo "web.sh: unknown option $arg (see --help)" >&2
            exit 2
            ;;
    esac
done

tools/install-deps.sh --web
# Emscripten's optimizer needs Node's acorn module, which Debian keeps there.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
# Once configured, the build re-runs CMake itself when it has to.
if [[ ! -f build-web/CMakeCache.txt || -n ${TREFOIL_WERROR:-} ]]; then
    emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release -DTREFOIL_WERROR="${TREFOIL_WERROR:-OFF}" \
        -DCMAKE_CROSSCOMPILING_EMULATOR="$(command -v node || command -v nodejs)" >/dev/null
fi
cmake --build build-web
bytes=$(cat build-web/site/index.html build-web/site/trefoil.js | wc -c)
echo "web.sh: the site is build-web/site/ (index.html and trefoil.js, $bytes bytes)"
if [[ $build_only == 1 ]]; then
    exit 0
fi

port=8000
# Taken means something listens there (connections of an earlier run that
# are still closing do not count, as they do not for the server).
free="import socket; s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(('127.0.0.1', $port))"
if ! python3 -c "$free" 2>/dev/null; then
    echo "web.sh: port $port is taken; open build-web/site/index.html instead, or serve" \
         "the folder with: python3 -m http.server OTHER_PORT --directory build-web/site" >&2
    exit 1
fi
echo "web.sh: serving the page at http://127.0.0.1:$port/ (Ctrl-C stops)"
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory build-web/site
