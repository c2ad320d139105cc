#!/usr/bin/env bash
# Builds everything and runs all tests: once with the native extended-precision
# path, once with the software one, each with warnings as errors; then the core
# and the capture tool once more under AddressSanitizer and UBSan.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh --test
jobs=$(nproc)

run_suite() {
    local dir=$1
    shift
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTREFOIL_WERROR=ON "$@" >/dev/null
    cmake --build "$dir" -j "$jobs"
    ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

echo "== native extended precision"
run_suite build-test
echo "== software extended precision"
run_suite build-test-soft -DTREFOIL_SOFT_EXTENDED=ON
echo "== address and undefined-behaviour sanitizers (core, headless host, capture)"
run_suite build-test-sanitize -DTREFOIL_SANITIZE=ON -DTREFOIL_BUILD_SDL=OFF -DTREFOIL_BUILD_BENCH=OFF
