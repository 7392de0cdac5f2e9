#!/usr/bin/env bash
# The Windows part of the tests: the program, the core and their suites built for Windows with
# MinGW-w64 (the windows preset; libcurl and giflib are built from Debian's sources the first
# time) and run under Wine in a fresh prefix inside the build folder, whose Wine server ends with
# the run; then, in the same prefix, the zip and the installer (installed and removed silently)
# and the program end to end in Xvfb.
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

scripts/windows-package.sh
scripts/windows-installer-test.sh "$build"

# Screenshots at 96 and 144 DPI in build/screenshots, to look at.
E2E_WINE_BUILD=$build tests/e2e/windows.sh --screenshots build/screenshots
