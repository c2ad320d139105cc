#!/usr/bin/env bash
# The demo's frame natively and in WebAssembly under Node, one after the other
# on the same core, several times in turn, and the ratio of the medians.
#
#   bench/wasm_frame.sh NATIVE_BUILD [CORE]   # a Release build folder with trefoil-bench
#
# Builds the web page and the web tests' core module with ./web.sh (into
# build-web/), then runs Frame/DrawFrame of trefoil-bench and
# bench/wasm_frame.mjs in turn, five rounds, pinned to CORE (default 2) with
# taskset when that is there.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ $# -lt 1 || $# -gt 2 || $1 == -h || $1 == --help ]]; then
    sed -n '2,10s/^# \{0,1\}//p' "$0"
    [[ $# -ge 1 && ($1 == -h || $1 == --help) ]] && exit 0
    exit 2
fi
bench=$1/bench/trefoil-bench
if [[ ! -x $bench ]]; then
    echo "bench/wasm_frame.sh: $bench is not there: build trefoil-bench in Release first" >&2
    exit 1
fi
core=${2:-2}
pin=()
command -v taskset >/dev/null && pin=(taskset -c "$core")

./web.sh --build-only >/dev/null
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
cmake --build build-web -j 4 --target trefoil-core-frames >/dev/null

native=()
wasm=()
for round in 1 2 3 4 5; do
    n=$("${pin[@]}" "$bench" --benchmark_filter='^Frame/DrawFrame' --benchmark_format=csv 2>/dev/null |
        awk -F, '/Frame\/DrawFrame/ {print $3}')
    w=$("${pin[@]}" node bench/wasm_frame.mjs build-web 5 | sed -n 's/.*DrawFrame: \([0-9.]*\) us.*/\1/p')
    echo "round $round: native $n us, WebAssembly $w us"
    native+=("$n")
    wasm+=("$w")
done
median() { printf '%s\n' "$@" | sort -g | sed -n "$((($# + 1) / 2))p"; }
n=$(median "${native[@]}")
w=$(median "${wasm[@]}")
awk -v n="$n" -v w="$w" 'BEGIN { printf "median: native %.2f us, WebAssembly %.2f us a frame: %.2fx\n", n, w, w / n }'
