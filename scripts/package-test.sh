#!/usr/bin/env bash
# Builds the Debian package, validates it, unpacks it into a temporary root and starts the
# unpacked program under Xvfb: its window must show, and closing the window must end the program
# with exit code 0.
set -euo pipefail
cd "$(dirname "$0")/.."

app_id=io.github.quessa.Vantorel
# The window's title as a regular expression for `xdotool search`: eight blanks before "BY:".
title_pattern='^Vantorel1\.0 \(和广告说再见\)        BY:Quessa$'

fail() {
  echo "package test: $*" >&2
  exit 1
}

# Bounded polling: runs "$@" every 0.1 s until it succeeds or $1 tenths of a second have passed.
poll() {
  local tenths=$1
  shift
  for ((i = 0; i < tenths; i++)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# The part that runs on the virtual display: start, wait for the window, close it, check the exit.
if [[ "${1:-}" == --on-display ]]; then
  root=$2 home=$3
  export LC_ALL=C.UTF-8 QT_QPA_PLATFORM=xcb HOME=$home XDG_CONFIG_HOME= XDG_DATA_HOME=
  export XDG_RUNTIME_DIR=$home/.runtime
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  "$root/usr/bin/vantorel" &
  pid=$!
  trap 'kill -0 $pid 2>/dev/null && kill $pid' EXIT

  find_window() {
    kill -0 $pid 2>/dev/null || fail "the program ended before its window showed"
    window=$(xdotool search --onlyvisible --name "$title_pattern" 2>/dev/null | head -n 1)
    [[ -n "$window" ]]
  }
  poll 200 find_window || fail "no window titled as expected within 20 s"
  echo "package test: window $window shows \"$(xdotool getwindowname "$window")\""

  scripts/close-window.py "$window"
  ended() { ! kill -0 $pid 2>/dev/null; }
  poll 100 ended || fail "the program still runs 10 s after its window was asked to close"
  status=0
  wait $pid || status=$?
  trap - EXIT
  [[ $status -eq 0 ]] || fail "the program ended with exit code $status after its window closed"
  echo "package test: the program ended with exit code 0 when its window closed"
  exit 0
fi

# ---- Build ---------------------------------------------------------------------------------
version=$(dpkg-parsechangelog -l packaging/changelog -S Version)
deb=build/package/vantorel_${version}_$(dpkg --print-architecture).deb
rm -f "$deb"
cmake --preset package >/dev/null
cmake --build --preset package
cpack --preset package >/dev/null
[[ -f "$deb" ]] || fail "no $deb: does the project's version match the changelog's $version?"
echo "package test: built $deb"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
dpkg-deb -x "$deb" "$root"

# ---- Validate ------------------------------------------------------------------------------
lintian --fail-on error,warning "$deb" 2> >(grep -v 'running with root privileges' >&2)
desktop-file-validate "$root/usr/share/applications/$app_id.desktop"
appstreamcli validate --no-net "$root/usr/share/metainfo/$app_id.metainfo.xml" >/dev/null

metainfo_version=$(grep -o '<release version="[^"]*"' "$root/usr/share/metainfo/$app_id.metainfo.xml" |
  head -n 1 | cut -d'"' -f2)
[[ "$metainfo_version" == "$version" ]] ||
  fail "the metainfo's latest release is $metainfo_version, the package's version $version"

depends=$(dpkg-deb -f "$deb" Depends)
for needed in fonts-wqy-microhei libqt6widgets6 libcurl4 libicu; do
  [[ "$depends" == *"$needed"* ]] || fail "Depends lacks $needed: $depends"
done

# The program is the package's only executable: test programs stay in the build.
programs=$(cd "$root" && find . -type f -perm -u+x | sort)
[[ "$programs" == "./usr/bin/vantorel" ]] || fail "executables in the package: $programs"
for size in 16x16 22x22 24x24 32x32 48x48 64x64 128x128 256x256; do
  [[ -f "$root/usr/share/icons/hicolor/$size/apps/$app_id.png" ]] || fail "no $size icon"
done
[[ -f "$root/usr/share/icons/hicolor/scalable/apps/$app_id.svg" ]] || fail "no scalable icon"
echo "package test: lintian, desktop-file-validate and appstreamcli validate pass"

# ---- Run -----------------------------------------------------------------------------------
mkdir "$work/home"
# With a session bus of its own, as on a desktop: without one, libdbus would launch one through
# dbus-launch where that is installed, and keep its address in the home folder.
xvfb-run -a -s "-screen 0 1024x768x24" dbus-run-session -- "$0" --on-display "$root" "$work/home"

# Nothing kept on disk: no settings or data files in the home folder the program ran with.
kept=$(cd "$work/home" && find . \( -path ./.cache -o -path ./.runtime \) -prune -o -type f -print)
[[ -z "$kept" ]] || fail "the program left files behind: $kept"
echo "package test: passed"
