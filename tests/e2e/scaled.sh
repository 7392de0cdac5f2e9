#!/usr/bin/env bash
# The real program at QT_SCALE_FACTOR 2 and 1.5 under Xvfb, against the service's stand-in: the
# window centred at its size in the screen's pixels, then a whole retrieval, clicked and typed at
# the scaled places, the three addresses read from the clipboard byte for byte. A screenshot of
# each, after the retrieval, goes to build/screenshots/scale-FACTOR.png.
#
#   tests/e2e/scaled.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
e2e_name=scaled
source tests/e2e/common.sh
build_e2e
shots=build/screenshots
mkdir -p "$shots"
private_runtime "$work/runtime"

start_xvfb xd 1920x1200x24
export DISPLAY=$xd
start_stand_in
for scale in 2 1.5; do
  start_program QT_SCALE_FACTOR="$scale"
  # 570 x 356 logical pixels, centred on the screen as Qt sees it (1920 x 1200 over the factor).
  read -r -a size <<<"$(scaled 570 356)"
  read -r -a place <<<"$(awk -v s="$scale" 'BEGIN { printf "%d %d", int((int(1920 / s) - 570) / 2) * s + 0.5, int((int(1200 / s) - 356) / 2) * s + 0.5 }')"
  expected="viewable ${place[0]} ${place[1]} ${size[0]} ${size[1]}"
  wait_for 5 eval '[[ $(outer "$win") == "$expected" ]]' || fail "at $scale: the window is $(outer "$win"), not $expected"
  retrieve_addresses
  "$probe" shot "$win" "$shots/scale-$scale.png" || fail "screenshot"
  close_program
  ok "at $scale: $expected, a whole retrieval with the three addresses copied byte for byte, closed with exit code 0"
done
echo "scaled: all passed"
