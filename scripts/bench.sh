#!/usr/bin/env bash
# Builds and runs every benchmark; the table goes to stderr, one "ratio" line per goal to stdout.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset bench >&2
cmake --build --preset bench >&2
build/bench/bench/vantorel_bench --benchmark_repetitions="${BENCH_REPETITIONS:-5}" \
  --benchmark_report_aggregates_only=true "$@"
