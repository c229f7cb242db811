#!/usr/bin/env bash
# Render kernel benchmarks: builds the native tree if needed, runs bench_render and prints
# each kernel's rate with its ratio to the baseline measured in the same run, on the widest
# processor path this machine has (the kernels that have paths also on each narrower one,
# forced, shown only).
#   scripts/bench.sh [extra Google Benchmark flags]     (BUILD_DIR overrides build/native)
# Repetitions are interleaved at random and the summary uses their medians, so that load
# from other processes affects kernels and baselines alike. Exits 2 if a target is missed.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build/native}
if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja >/dev/null
fi
cmake --build "$build" --target bench_render
exec "$build/bench/bench_render" --benchmark_repetitions=9 \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true "$@"
