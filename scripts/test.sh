#!/usr/bin/env bash
# Every test: the format check, the optimised build's tests, the sanitizer builds' tests, the
# program end to end under Xvfb, the Debian package, a bounded run of every fuzz target, and then
# all of that again on a fresh clone in a minimal Debian 13 root.
set -euo pipefail
cd "$(dirname "$0")/.."

step() { printf '\n== %s\n' "$*"; }

# A home inside the build folder for everything the tests start: window managers' logs and
# settings, the desktop's and the graphics drivers' caches and Wine's files land there, never in
# the user's own home, menus or desktop.
export HOME=$PWD/build/home
export XDG_CONFIG_HOME=$HOME/.config XDG_CACHE_HOME=$HOME/.cache XDG_DATA_HOME=$HOME/.local/share \
  XDG_STATE_HOME=$HOME/.local/state
mkdir -p "$HOME"

step "format"
scripts/check-format.sh

for preset in default asan tsan; do
  step "build and test: $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done

if [[ ${VANTOREL_SKIP_WINDOWS:-} != 1 ]]; then
  step "Windows: the core built with MinGW-w64, its suites under Wine"
  scripts/windows-test.sh
fi

step "end to end: the program under Xvfb against the service's stand-in"
tests/e2e/e2e.sh
step "end to end: which display the program takes, and without one"
tests/e2e/displays.sh
step "end to end: in a Wayland session (weston: natively and through XWayland)"
tests/e2e/wayland.sh
step "end to end: window managers' requests (openbox, sway)"
tests/e2e/window_managers.sh
step "end to end: at QT_SCALE_FACTOR 2 and 1.5"
tests/e2e/scaled.sh

step "accessibility: the program through AT-SPI under Xvfb and openbox"
tests/e2e/a11y.sh

step "package"
scripts/package-test.sh

step "fuzz (${FUZZ_SECONDS:-30} s each)"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
scripts/fuzz-smoke.sh

# Last, the same on Debian 13: a fresh clone of HEAD in a minimal Debian 13 root (it needs root, or
# sudo). Inside, VANTOREL_SKIP_DEBIAN13 keeps it from starting itself again.
if [[ -n ${VANTOREL_SKIP_DEBIAN13:-} ]]; then
  step "Debian 13: skipped (VANTOREL_SKIP_DEBIAN13 is set)"
else
  step "Debian 13: make run and make test on a fresh clone in a minimal Debian 13 root"
  scripts/debian13-test.sh
fi

step "all tests passed"
