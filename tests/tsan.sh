#!/usr/bin/env bash
# tests/tsan.sh - the threaded parts under ThreadSanitizer: the capture tool's
# drawing, writing and encoding threads, and the window host.
#
#   tests/tsan.sh [BUILD_DIR]     # default build-tsan
#
# Builds with -fsanitize=thread and runs, each failing on any report:
#   - 3000 raw and 600 png frames into a folder (the encoders side by side,
#     the files finished in order), and 3000 rgb24 frames into a pipe;
#   - a run into a folder stopped by SIGTERM (a background job starts with
#     SIGINT ignored), which must leave no temporary;
#   - the full-disk tests (a tmpfs that fills: root only, skipped otherwise)
#     and the frame queue's tests;
#   - the window host's tests, on SDL's off-screen driver.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-tsan}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTREFOIL_TSAN=ON -DTREFOIL_WERROR=ON \
    -DTREFOIL_CAPTURE=ON -DTREFOIL_TESTS=ON -DTREFOIL_WINDOW=AUTO -DTREFOIL_BENCH=OFF >/dev/null
targets=(trefoil-capture capture_full_disk_test capture_frame_queue_test)
# The window host's tests, where this build has the window (SDL2 found).
if [[ $(cmake --build "$build" --target help) == *" sdl_host_tests"* ]]; then
    targets+=(sdl_host_tests)
fi
cmake --build "$build" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target "${targets[@]}"

export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp"
capture=$build/tools/capture/trefoil-capture
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "tsan: FAIL: $*" >&2
    exit 1
}

mkdir "$work/raw" "$work/png" "$work/stopped"
"$capture" --format raw --count 3000 --output "$work/raw" 2>"$work/log" || fail "raw: $(cat "$work/log")"
[[ $(find "$work/raw" -name 'frame-*.raw' | wc -l) == 3000 ]] || fail "raw: not 3000 frames"
"$capture" --format png --count 600 --output "$work/png" 2>"$work/log" || fail "png: $(cat "$work/log")"
"$capture" --format rgb24 --count 3000 --output - 2>"$work/log" | cat >"$work/frames.rgb" ||
    fail "pipe: $(cat "$work/log")"
[[ $(stat -c %s "$work/frames.rgb") == $((3000 * 192000)) ]] || fail "pipe: not 3000 frames"
echo "tsan: 3000 raw and 600 png frames into a folder, 3000 rgb24 frames into a pipe: no report"

"$capture" --format raw --count 1000000 --output "$work/stopped" 2>"$work/log" &
pid=$!
for ((i = 0; i < 100; i++)); do
    (($(find "$work/stopped" -name 'frame-*' | wc -l) > 50)) && break
    sleep 0.1
done
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
[[ $status == $((128 + 15)) ]] || fail "interrupted: status $status, not 143: $(cat "$work/log")"
[[ -z $(find "$work/stopped" -name '.*') ]] || fail "interrupted: temporaries left"
echo "tsan: a run stopped by SIGTERM: no report, no temporary"

for test in capture_full_disk_test capture_frame_queue_test sdl_host_tests; do
    [[ -x $build/tests/$test || -x $build/tests/hosts/sdl/$test ]] || continue
    exe=$build/tests/$test
    [[ -x $exe ]] || exe=$build/tests/hosts/sdl/$test
    SDL_VIDEODRIVER=offscreen SDL_RENDER_DRIVER=software "$exe" >"$work/log" 2>&1 ||
        { tail -60 "$work/log" >&2; fail "$test"; }
    echo "tsan: $test: $(grep -E '^\[  (PASSED|SKIPPED) ' "$work/log" | tr '\n' ' ')"
done
