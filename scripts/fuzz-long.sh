#!/usr/bin/env bash
# Runs every fuzz target for FUZZ_SECONDS each (default 600), FUZZ_JOBS at a time (default 2), on
# the corpus kept in fuzz/corpus/<target>/. What a run finds new is merged into that corpus with
# libFuzzer's -merge=1, which keeps only inputs that add coverage, so the corpus grows with what
# the fuzzer learns and stays small. Inputs that crash or hang are kept in build/fuzz-findings/.
# Afterwards commit fuzz/corpus/ when it changed.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-600}
jobs=${FUZZ_JOBS:-2}
bin=build/fuzz/fuzz
findings=build/fuzz-findings

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$findings"

run_one() {
  local target=$1 seconds=$2 work=$3 findings=$4
  local name=${target##*/fuzz_}
  local corpus="fuzz/corpus/$name" grown="$work/$name-grown"
  local log="$work/$name.log"
  mkdir -p "$corpus" "$grown"
  local before
  before=$(find "$corpus" -type f | wc -l)
  # New inputs go to the first directory; the kept corpus is read as well.
  if ! "$target" -max_total_time="$seconds" -rss_limit_mb=4096 -timeout=20 -print_final_stats=1 \
       -artifact_prefix="$findings/$name-" "$grown" "$corpus" >"$log" 2>&1; then
    echo "fuzz $name: FINDING, inputs in $findings/"; tail -n 60 "$log"; return 1
  fi
  # Only the new inputs that reach code the kept corpus does not go in; the kept inputs, the
  # named seeds among them, stay as they are.
  if ! "$target" -merge=1 -rss_limit_mb=4096 -timeout=20 "$corpus" "$grown" \
       >"$work/$name-merge.log" 2>&1; then
    echo "fuzz $name: the merge failed"; tail -n 30 "$work/$name-merge.log"; return 1
  fi
  local runs cov after size
  runs=$(grep -m1 -o 'stat::number_of_executed_units: [0-9]*' "$log" | grep -o '[0-9]*$')
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | grep -o '[0-9]*$')
  after=$(find "$corpus" -type f | wc -l)
  size=$(find "$corpus" -type f -printf '%s\n' | awk '{ s += $1 } END { print s + 0 }')
  echo "fuzz $name: $runs runs, coverage $cov edges, corpus $before -> $after inputs ($size bytes), no finding"
}
export -f run_one

targets=("$bin"/fuzz_*)
[[ -e "${targets[0]}" ]] || { echo "no fuzz targets built"; exit 1; }
printf '%s\n' "${targets[@]}" |
  xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {} "$seconds" "$work" "$findings"
