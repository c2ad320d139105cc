#!/usr/bin/env bash
# Builds everything and runs all tests:
#   - the layering check (tools/layers.txt) and the format check, once;
#   - every test, with warnings as errors, once with the native x87 extended
#     precision and once with the software extended type;
#   - installing into a temporary prefix and running what was installed, and
#     building the Debian package and running what it holds;
#   - the web page (tests/app/web/run.sh): its frames against the native build's,
#     under Node and in a headless Chromium;
#   - a build with every optional part switched off;
#   - the core, the headless and terminal hosts and the capture tool once more
#     under AddressSanitizer and UndefinedBehaviorSanitizer;
#   - the fuzzers of every parser of outside input (tests/fuzz/run.sh, under a
#     minute once built) and the threaded parts under ThreadSanitizer
#     (tests/tsan.sh).
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh --test
jobs=$(nproc)

configure() {
    local dir=$1
    shift
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTREFOIL_WERROR=ON "$@" >/dev/null
}

run_suite() {
    local dir=$1
    shift
    configure "$dir" "$@"
    cmake --build "$dir" -j "$jobs"
    ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

echo "== layers"
python3 tools/check_layers.py
echo "== format"
configure build-test
cmake --build build-test --target check-format
echo "== native extended precision"
run_suite build-test -DTREFOIL_WINDOW=ON -DTREFOIL_CAPTURE=ON -DTREFOIL_BENCH=ON -DTREFOIL_TESTS=ON
echo "== install and package"
tests/install_check.sh build-test
tests/package_check.sh build-test
echo "== the web page: WebAssembly frames under Node, the page in Chromium"
tests/app/web/run.sh build-test
echo "== software extended precision"
run_suite build-test-soft -DTREFOIL_SOFT_EXTENDED=ON
echo "== every optional part switched off"
configure build-test-minimal -DTREFOIL_WINDOW=OFF -DTREFOIL_CAPTURE=OFF -DTREFOIL_BENCH=OFF \
    -DTREFOIL_TESTS=OFF
cmake --build build-test-minimal -j "$jobs"
echo "== address and undefined-behaviour sanitizers (core, headless and terminal hosts, capture)"
run_suite build-test-sanitize -DTREFOIL_SANITIZE=ON -DTREFOIL_WINDOW=OFF -DTREFOIL_BENCH=OFF
echo "== fuzzers: the command lines and the key decoders, 10^5 new inputs each"
tests/fuzz/run.sh build-test-fuzz
echo "== thread sanitizer: the capture tool's threads, the window host"
tests/tsan.sh build-test-tsan
