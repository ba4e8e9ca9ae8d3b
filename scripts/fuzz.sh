#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, address and undefined-behaviour sanitizers) in build-fuzz and
# runs each for FUZZ_SECONDS (default 30), two at a time, starting from the seeds in fuzz/corpus.
# Any crash, leak report or sanitizer finding fails the run and leaves the input in build-fuzz/findings.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH="${FUZZ_SECONDS:-30}"
JOBS="${JOBS:-$(nproc)}"
# -O1 with line tables: quick to build, still fast to run, findings come with file and line.
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS="-O1 -gline-tables-only" \
    -DWW_FUZZ=ON -DWW_BENCH=OFF >/dev/null
cmake --build build-fuzz -j"$JOBS" --target fuzzers

runs=build-fuzz/runs
rm -rf "$runs"
mkdir -p "$runs" build-fuzz/findings
run_one() {
    local bin="$1" secs="$2" runs="$3"
    local name="${bin##*/fuzz_}"
    mkdir -p "$runs/$name"
    if "$bin" -max_total_time="$secs" -timeout=10 -print_final_stats=1 \
        -artifact_prefix="build-fuzz/findings/$name-" "$runs/$name" "fuzz/corpus/$name" >"$runs/$name.log" 2>&1; then
        echo "fuzz_$name: $(sed -n 's/^stat::number_of_executed_units: *//p' "$runs/$name.log") executions in ${secs} s, no finding"
    else
        echo "fuzz_$name: FINDING (input in build-fuzz/findings)"
        grep -A30 -E "ERROR|runtime error|deadly signal" "$runs/$name.log" | head -60
        return 1
    fi
}
export -f run_one
ls build-fuzz/fuzz_* | xargs -P 2 -I{} bash -c 'run_one "$@"' _ {} "$SECONDS_EACH" "$runs"
