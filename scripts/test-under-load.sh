#!/usr/bin/env bash
# The default build's tests on a busy machine: builds the `default` preset, then runs its tests
# (ctest --preset default) several times while busy loops, one per processor, keep every
# processor occupied. Every run must pass: a time limit that fails only because the machine was
# busy is a fault of the test.
#
#   scripts/test-under-load.sh [-n RUNS] [CTEST ARGUMENTS...]
#
# RUNS defaults to 5 (or LOAD_RUNS); LOAD_LOOPS sets the number of busy loops (default: the
# number of processors, at least two). Further arguments go to ctest, for example -j2 or
# -R '^window_'. Ends with a non-zero code unless every run passed.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${LOAD_RUNS:-5}
if [[ ${1:-} == -n ]]; then
  runs=$2
  shift 2
fi
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "test-under-load: RUNS must be a positive number" >&2; exit 2; }
loops=${LOAD_LOOPS:-$(nproc)}
((loops >= 2)) || loops=2

cmake --preset default >/dev/null
cmake --build --preset default

# The loops are this script's own children, ended by their ids whichever way the script ends.
busy=()
stop_loops() {
  local pid
  for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${busy[@]}"; do wait "$pid" 2>/dev/null || true; done
  busy=()
}
trap stop_loops EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
for ((i = 0; i < loops; i++)); do
  (while :; do :; done) &
  busy+=("$!")
done
echo "test-under-load: $loops busy loops (ids ${busy[*]}), $runs runs of ctest --preset default $*"

passed=0
for ((run = 1; run <= runs; run++)); do
  started=$SECONDS
  if ctest --preset default "$@"; then
    ((++passed))
    echo "test-under-load: run $run of $runs passed in $((SECONDS - started)) s (load: $(cut -d' ' -f1-3 /proc/loadavg))"
  else
    echo "test-under-load: run $run of $runs FAILED after $((SECONDS - started)) s (load: $(cut -d' ' -f1-3 /proc/loadavg))"
  fi
done
stop_loops

echo "test-under-load: $passed of $runs runs passed"
((passed == runs))
