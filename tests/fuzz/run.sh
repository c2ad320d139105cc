#!/usr/bin/env bash
# tests/fuzz/run.sh - builds the fuzzers with clang's libFuzzer (and the
# address, undefined-behaviour and leak sanitizers) and runs each on its
# committed corpus (tests/fuzz/corpus/NAME) and then on RUNS new inputs of its
# own making. Fails on a crash, a sanitizer report, a leak, a broken invariant
# (the fuzzers abort) or a fuzzer that ran fewer inputs than asked.
#
#   tests/fuzz/run.sh [BUILD_DIR]      # default build-fuzz; RUNS=100000
#
# The new inputs it finds go to a scratch folder, never into the corpus. The
# fuzzers run side by side and each stops after 50 s whatever it has done, so
# that the run takes under a minute (once built); one that has not reached
# RUNS by then fails.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build-fuzz}
runs=${RUNS:-100000}
if ! command -v clang++ >/dev/null; then
    echo "fuzz: clang++ is not installed (tools/install-deps.sh --test installs it)" >&2
    exit 1
fi
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTREFOIL_FUZZ=ON \
    -DTREFOIL_WERROR=ON -DTREFOIL_WINDOW=OFF -DTREFOIL_BENCH=OFF -DTREFOIL_TESTS=OFF \
    -DTREFOIL_CAPTURE=ON >/dev/null
cmake --build "$build" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target fuzzers

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# All at once, each for at most 50 s: the quick ones are done in seconds and
# leave the processors to the command lines, which need the most time.
fuzz_one() {
    local corpus=$1 name seeds
    name=$(basename "$corpus")
    seeds=$(find "$corpus" -type f | wc -l)
    mkdir -p "$scratch/$name"
    # -runs counts the corpus too: the seeds, then RUNS inputs of its own.
    "$build/tests/fuzz/${name}_fuzz" -runs=$((runs + seeds)) -max_total_time=50 -max_len=128 \
        -timeout=5 -print_final_stats=1 -artifact_prefix="$scratch/$name-" "$scratch/$name" \
        "$corpus" >"$scratch/$name.log" 2>&1
    echo $? >"$scratch/$name.status"
    echo "$seeds" >"$scratch/$name.seeds"
}
for corpus in tests/fuzz/corpus/*/; do
    fuzz_one "$corpus" &
done
wait
failed=0
for corpus in tests/fuzz/corpus/*/; do
    name=$(basename "$corpus")
    seeds=$(cat "$scratch/$name.seeds")
    if [[ $(cat "$scratch/$name.status") != 0 ]]; then
        echo "fuzz: $name FAILED:" >&2
        grep -v '^#' "$scratch/$name.log" | tail -40 >&2
        failed=1
        continue
    fi
    done_runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$scratch/$name.log")
    seconds=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$scratch/$name.log")
    echo "fuzz: $name: ${done_runs:-?} inputs (${seeds} of them the corpus) in ${seconds:-?} s, no fault"
    if ((${done_runs:-0} < runs + seeds)); then
        echo "fuzz: $name ran only ${done_runs:-0} inputs of $((runs + seeds)) in its time" >&2
        failed=1
    fi
done
exit $failed
