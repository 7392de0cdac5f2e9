#!/usr/bin/env bash
# The real program through the accessibility interfaces a screen reader uses (AT-SPI), against
# the service's stand-in: tests/e2e/a11y_test.py inside an X server of its own (1025 x 769, with
# -noreset: otherwise the server resets when the accessibility bus's launcher lets go of it, just
# as the program connects) and a D-Bus session of its own.
#
#   tests/e2e/a11y.sh
#
# The program is built with preset e2e, in build/e2e or the folder A11Y_BUILD names, its service
# host 127.0.0.1:PORT: the build folder's port while it is free, else a free one.
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${A11Y_BUILD:-build/e2e}
# openbox's log and the accessibility bus's files in a home inside the build folder (as in
# common.sh), never in the user's.
export HOME=$PWD/build/home
export XDG_CONFIG_HOME=$HOME/.config XDG_CACHE_HOME=$HOME/.cache XDG_DATA_HOME=$HOME/.local/share
mkdir -p "$HOME"
configured=$(sed -n 's/^VANTOREL_SERVICE_HOST:STRING=127\.0\.0\.1:\([0-9]*\)$/\1/p' \
  "$build/CMakeCache.txt" 2>/dev/null || true)
port_free() { python3 -c "import socket; socket.socket().bind(('127.0.0.1', $1))" 2>/dev/null; }
if [[ -n $configured && $configured != 1 ]] && port_free "$configured"; then
  port=$configured
else
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
fi
cmake --preset e2e -B "$build" -DVANTOREL_SERVICE_HOST="127.0.0.1:$port" >/dev/null
cmake --build "$build" --target vantorel vantorel_stand_in

# pyatspi is Debian's, for Debian's own Python.
exec xvfb-run -a -s "-screen 0 1025x769x24 -noreset" \
  dbus-run-session -- /usr/bin/python3 tests/e2e/a11y_test.py "$build" "$port"
