#!/usr/bin/env bash
# Builds the Debian package, validates it, unpacks it into a temporary root and starts the
# unpacked program under Xvfb: its window must show, and closing the window must end the program
# with exit code 0.
set -euo pipefail
cd "$(dirname "$0")/.."

app_id=io.github.quessa.Vantorel
# The window's title as a regular expression for `xdotool search`: eight blanks before "BY:".
title_pattern='^Vantorel1\.0 \(和广告说再见\)        BY:Quessa$'

# fail, wait_for (bounded polling), private_runtime.
source scripts/lib.sh
fail_prefix="package test: "

# The part that runs on the virtual display: start, wait for the window, close it, check the exit.
if [[ "${1:-}" == --on-display ]]; then
  root=$2 home=$3
  export LC_ALL=C.UTF-8 QT_QPA_PLATFORM=xcb HOME=$home XDG_CONFIG_HOME= XDG_DATA_HOME=
  private_runtime "$home/.runtime"
  # A desktop session names its bus. Without an address libdbus would launch a bus of its own
  # through dbus-launch, where dbus-x11 is installed, and note it in ~/.dbus: the address of a
  # session's bus that is not there keeps the program's run free of both.
  export DBUS_SESSION_BUS_ADDRESS=unix:path=$XDG_RUNTIME_DIR/bus
  "$root/usr/bin/vantorel" &
  pid=$!
  trap 'kill -0 $pid 2>/dev/null && kill $pid' EXIT

  find_window() {
    kill -0 $pid 2>/dev/null || fail "the program ended before its window showed"
    window=$(xdotool search --onlyvisible --name "$title_pattern" 2>/dev/null | head -n 1)
    [[ -n "$window" ]]
  }
  wait_for 20 find_window || fail "no window titled as expected within 20 s"
  echo "package test: window $window shows \"$(xdotool getwindowname "$window")\""

  scripts/close-window.py "$window"
  ended() { ! kill -0 $pid 2>/dev/null; }
  wait_for 10 ended || fail "the program still runs 10 s after its window was asked to close"
  status=0
  wait $pid || status=$?
  trap - EXIT
  [[ $status -eq 0 ]] || fail "the program ended with exit code $status after its window closed"
  echo "package test: the program ended with exit code 0 when its window closed"
  exit 0
fi

# ---- Build ---------------------------------------------------------------------------------
# The program's version is the changelog's; the package's adds the Debian release it is built on.
version=$(dpkg-parsechangelog -l packaging/changelog -S Version)
release=$(. /etc/os-release && echo "${VERSION_ID:-}")
[[ "$release" =~ ^[0-9]+$ ]] || fail "not a numbered Debian release: VERSION_ID is '$release'"
package_version=${version}~deb$release
deb=build/package/vantorel_${package_version}_$(dpkg --print-architecture).deb
rm -f build/package/vantorel_*.deb
cmake --preset package >/dev/null
cmake --build --preset package
cpack --preset package >/dev/null
[[ -f "$deb" ]] || fail "no $deb: does the project's version match the changelog's $version?"
[[ $(dpkg-deb -f "$deb" Version) == "$package_version" ]] || fail "$deb has another version inside"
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
for needed in fonts-wqy-microhei libqt6widgets6 libicu; do
  [[ "$depends" == *"$needed"* ]] || fail "Depends lacks $needed: $depends"
done
# The program loads libcurl.so.4 at its first request: the package must depend on the package that
# holds it on this release (libcurl4 on Debian 12, libcurl4t64 on 13), not on a name that only
# another release's package provides.
curl_package=$(dpkg-query -S "/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/libcurl.so.4" | cut -d: -f1)
[[ ", $depends," == *", $curl_package (>= 7.85.0),"* ]] || fail "Depends lacks $curl_package: $depends"
# Every dependency resolves on this release, and every recommended package exists in it.
apt-get install --simulate --no-install-recommends "./$deb" >"$work/simulate" 2>&1 ||
  fail "the package does not install here: $(cat "$work/simulate")"
for recommended in $(dpkg-deb -f "$deb" Recommends | sed 's/([^)]*)//g; s/,/ /g'); do
  [[ $(apt-cache policy "$recommended" | sed -n 's/^ *Candidate: //p') =~ ^[0-9] ]] ||
    fail "the recommended $recommended does not exist here"
done

# The program is the package's only executable: test programs stay in the build.
programs=$(cd "$root" && find . -type f -perm -u+x | sort)
[[ "$programs" == "./usr/bin/vantorel" ]] || fail "executables in the package: $programs"
read -ra icon_sizes <packaging/icons/sizes
for size in "${icon_sizes[@]}"; do
  [[ -f "$root/usr/share/icons/hicolor/${size}x$size/apps/$app_id.png" ]] ||
    fail "no ${size}x$size icon"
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
