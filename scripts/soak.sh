#!/usr/bin/env bash
# The full soak: VANTOREL_SOAK_RETRIEVALS retrievals (default 500) against the stand-in service,
# a fault in one of five and captcha steps started several at once, in the AddressSanitizer build
# (leaks checked at exit) through the real window and through a recording one, and in the
# ThreadSanitizer build (the core, without Qt). `make test` runs 60.
set -euo pipefail
cd "$(dirname "$0")/.."
export VANTOREL_SOAK_RETRIEVALS=${VANTOREL_SOAK_RETRIEVALS:-500}
for preset in asan tsan; do
  printf '\n== soak, %s retrievals: %s\n' "$VANTOREL_SOAK_RETRIEVALS" "$preset"
  cmake --preset "$preset" >/dev/null
  if [[ $preset == asan ]]; then
    cmake --build --preset "$preset" --target workflow_tests window_faults_tests
    ctest --preset "$preset" -R '^(soak|window_soak)$' --verbose
  else
    cmake --build --preset "$preset" --target workflow_tests
    ctest --preset "$preset" -R '^soak$' --verbose
  fi
done
