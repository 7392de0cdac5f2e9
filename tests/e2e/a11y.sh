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

E2E_BUILD=${A11Y_BUILD:-build/e2e}
e2e_name=a11y
# The home inside the build folder (openbox's log and the accessibility bus's files stay out of
# the user's), the build at a free port.
source tests/e2e/common.sh
build_e2e

# pyatspi is Debian's, for Debian's own Python.
exec_in_xvfb "1025x769x24 -noreset" \
  dbus-run-session -- /usr/bin/python3 tests/e2e/a11y_test.py "$build" "$port"
