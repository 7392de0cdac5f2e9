#!/usr/bin/env bash
# Shows that a request given up during its name lookup lets go at once: runs the web suite's
# lookup test (WebRequest.AnAbandonedRequestDoesNotWaitForItsNameLookup) in network and mount
# namespaces of its own, where the resolver, 127.0.0.1:53, takes every question and answers
# none, so that each lookup would block for the resolver's whole timeout (2 x 5 s here). The
# request is given up at 1 s; 100 ms later no request thread may still run.
#
# Usage: scripts/silent-resolver-test.sh [BUILD_DIR]   (default: build/default, built already)
# Needs unshare(1) and ip(8), and root or unprivileged user namespaces. Not part of make test:
# it changes which resolver the suite sees, which only namespaces of its own allow.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build/default}")
tests=$build/tests/web_tests
[[ -x $tests ]] || { echo "no $tests: build the web suite first" >&2; exit 2; }
scratch=$build/silent-resolver
mkdir -p "$scratch"
printf 'nameserver 127.0.0.1\noptions timeout:5 attempts:2\n' >"$scratch/resolv.conf"

exec unshare --map-root-user --mount --net bash -s "$tests" "$scratch" <<'INSIDE'
set -euo pipefail
tests=$1
scratch=$2
ip link set lo up
mount --bind "$scratch/resolv.conf" /etc/resolv.conf
# The silent resolver: reads every question, answers none. Debian's own Python, which needs
# nothing outside the namespaces; it says when it listens.
exec 3< <(/usr/bin/python3 -c '
import socket
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("127.0.0.1", 53))
print("listening", flush=True)
while True:
    s.recv(4096)
')
resolver=$!
trap 'kill "$resolver" 2>/dev/null || true' EXIT
read -r _ <&3
VANTOREL_SILENT_RESOLVER=1 "$tests" --gtest_filter=WebRequest.AnAbandonedRequestDoesNotWaitForItsNameLookup
INSIDE
