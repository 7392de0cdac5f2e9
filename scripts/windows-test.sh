#!/usr/bin/env bash
# The Windows part of the tests: the core and its suites built for Windows with MinGW-w64 (the
# windows preset; libcurl and giflib are built from Debian's sources the first time) and run
# under Wine in a fresh prefix inside the build folder, whose Wine server ends with the run.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/windows
cmake --preset windows >/dev/null
cmake --build --preset windows

stop() { scripts/windows-wine.sh "$build" --stop; }
trap stop EXIT
rm -rf "$build/wineprefix"
scripts/windows-wine.sh "$build" --prepare
ctest --preset windows
