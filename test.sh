#!/usr/bin/env bash
# Builds everything and runs all tests:
#   - the layering check (tools/layers.txt) and the format check, once;
#   - every test, with warnings as errors, once with the native x87 extended
#     precision and once with the software extended type;
#   - installing into a temporary prefix and running what was installed, and
#     building the Debian package and running what it holds;
#   - the web page (tests/app/web/run.sh): its frames against the native build's,
#     under Node and in a headless Chromium;
#   - every command the README shows (tests/readme/run_readme.py);
#   - a build with every optional part switched off;
#   - everything once more with clang, warnings as errors, under
#     AddressSanitizer and UndefinedBehaviorSanitizer, every test run;
#   - the frames on other processors and systems (tests/platforms.sh): aarch64
#     and s390x under qemu, Windows under wine, against the native build's;
#   - the fuzzers of every parser of outside input (tests/fuzz/run.sh, under a
#     minute once built) and the threaded parts under ThreadSanitizer
#     (tests/tsan.sh).
#
#   ./test.sh           # all of the above; CMAKE_BUILD_PARALLEL_LEVEL=N for N jobs
#   ./test.sh --clean   # remove the build folders it made
set -euo pipefail
cd "$(dirname "$0")"

# What the tests leave here, to be reused by the next run.
build_folders() {
    local folder
    for folder in build-test* build-web build-platforms tests/app/web/node_modules; do
        [[ -d $folder ]] && echo "$folder"
    done
    return 0
}

case "${1:-}" in
    "") ;;
    --clean)
        mapfile -t folders < <(build_folders)
        if [[ ${#folders[@]} -eq 0 ]]; then
            echo "test.sh: no build folders to remove"
            exit 0
        fi
        echo "test.sh: removing $(du -shc "${folders[@]}" | tail -n 1 | cut -f 1): ${folders[*]}"
        rm -rf "${folders[@]}"
        exit 0
        ;;
    -h | --help)
        sed -n '2,21s/^# \{0,1\}//p' "$0"
        exit 0
        ;;
    *)
        echo "test.sh: unknown option $1 (see --help)" >&2
        exit 2
        ;;
esac

# Where the build folders are and how much room they take, however the run ends.
report_folders() {
    mapfile -t folders < <(build_folders)
    [[ ${#folders[@]} -eq 0 ]] && return 0
    echo "== build folders, in $PWD (./test.sh --clean removes them)"
    du -sh "${folders[@]}" | awk '{ printf "  %-28s %s\n", $2, $1 }'
    echo "  in all: $(du -shc "${folders[@]}" | tail -n 1 | cut -f 1)"
}
trap report_folders EXIT

tools/install-deps.sh --test
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
jobs=$CMAKE_BUILD_PARALLEL_LEVEL

configure() {
    local dir=$1
    shift
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTREFOIL_WERROR=ON "$@" >/dev/null
}

# ctest pads every result line to the longest test name; this takes the dots
# out, and the bytes of a parameter that GoogleTest's names carry ("  #
# GetParam() = 24-byte object <...>"). After the run, every test that was
# skipped is named with its reason.
run_ctest() {
    local dir=$1
    rm -f "$dir/ctest-results.xml"
    local status=0
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" --output-junit ctest-results.xml |
        sed -u -E -e 's/^( *[0-9]+\/[0-9]+ +Test +#[0-9]+: .*[^. ]) \.{2,} */\1 /' \
            -e 's/  # GetParam\(\) = [^>]*>//' || status=$?
    python3 tests/skip_reasons.py "$dir/ctest-results.xml"
    return $status
}

run_suite() {
    local dir=$1
    shift
    configure "$dir" "$@"
    cmake --build "$dir"
    run_ctest "$dir"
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
echo "== the README's commands, in a fresh copy of the tree (the web page's build reused)"
python3 tests/readme/run_readme.py --reuse build-web README.md
echo "== software extended precision"
run_suite build-test-soft -DTREFOIL_SOFT_EXTENDED=ON
echo "== every optional part switched off"
configure build-test-minimal -DTREFOIL_WINDOW=OFF -DTREFOIL_CAPTURE=OFF -DTREFOIL_BENCH=OFF \
    -DTREFOIL_TESTS=OFF
cmake --build build-test-minimal
echo "== clang, with the address and undefined-behaviour sanitizers: everything"
CC=clang CXX=clang++ run_suite build-test-clang -DTREFOIL_SANITIZE=ON -DTREFOIL_WINDOW=ON \
    -DTREFOIL_CAPTURE=ON -DTREFOIL_BENCH=ON -DTREFOIL_TESTS=ON
echo "== other processors and systems: aarch64, s390x (big-endian), Windows"
tests/platforms.sh build-test
echo "== fuzzers: the command lines, the keys and the terminal's replies, 10^5 new inputs each"
tests/fuzz/run.sh build-test-fuzz
echo "== thread sanitizer: the capture tool's threads, the window host"
tests/tsan.sh build-test-tsan
