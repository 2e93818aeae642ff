#!/usr/bin/env bash
# Builds the benchmarks (bench preset, Release), checks their own parts, runs
# them and prints one table of figures against their targets. The raw results
# stay in build/bench/results (JSON, and the benchmarks' own console output).
# BENCH_REPETITIONS (default 5) sets how many times each benchmark runs; the
# table reads the medians.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --native libbenchmark-dev

step() { printf '== %s\n' "$*" >&2; }
results=build/bench/results
# Runs a command with its output in $results/$1, shown only when it fails.
quiet() {
  local log="$results/$1"
  shift
  "$@" >"$log" 2>&1 || { cat "$log" >&2; echo "failed: $*" >&2; exit 1; }
}

mkdir -p "$results"
repetitions="${BENCH_REPETITIONS:-5}"

step "build (bench preset)"
quiet configure.txt cmake --preset bench
quiet build.txt cmake --build --preset bench -j2

step "checks of the benchmarks' own parts"
quiet checks.txt ctest --test-dir build/bench/bench --output-on-failure -j2

step "timing benchmarks ($repetitions repetitions each)"
quiet timing.txt build/bench/bench/pagora_bench \
  --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true \
  --benchmark_out="$results/timing.json" --benchmark_out_format=json

step "peak resident size (one child process per transfer or hostile listing)"
quiet memory.txt build/bench/bench/pagora_bench_memory \
  --benchmark_out="$results/memory.json" --benchmark_out_format=json

echo
python3 -B bench/report.py "$results/timing.json" "$results/memory.json"
