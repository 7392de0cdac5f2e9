#!/usr/bin/env bash
# Installs the Debian packages that the program (`run`), every test (`test`, the default) or the
# download for Windows users (`windows`) needs.
# Each name exists in Debian 12 and 13 alike. Quiet and quick when everything is already present.
set -euo pipefail

# Building and running the program.
run_packages=(
  g++ cmake ninja-build pkg-config make
  libicu-dev libcurl4-openssl-dev libgif-dev
  qt6-base-dev qt6-base-dev-tools qt6-image-formats-plugins qt6-wayland fonts-wqy-microhei
  libxcb1-dev
)
# Everything else the tests, the benchmarks and the package need. The clang tools are pinned to
# one version that both releases carry, so that the format check gives one verdict everywhere.
test_packages=(
  python3 libssl-dev libpng-dev libjpeg62-turbo-dev libqt6test6
  googletest libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  clang-19 libclang-rt-19-dev clang-format-19
  xvfb xauth x11-utils xclip xdotool openbox weston sway xwayland wl-clipboard
  i3-wm kwin-x11 kwin-style-breeze
  python3-pyatspi at-spi2-core dbus-daemon
  dpkg-dev file lintian desktop-file-utils appstream
  debootstrap
)
# The Windows program, its zip and its installer: MinGW-w64, Debian's sources of the libraries it
# links (dpkg-source unpacks them), the public suffix list that libpsl is built with, and NSIS.
windows_packages=(
  cmake ninja-build make python3 dpkg-dev googletest g++-mingw-w64-x86-64-posix nsis publicsuffix
)

# The Windows part of the tests, under Wine, which `make test` leaves out with
# VANTOREL_SKIP_WINDOWS=1 (as in the Debian 13 root).
[[ ${VANTOREL_SKIP_WINDOWS:-} == 1 ]] || test_packages+=("${windows_packages[@]}" wine wine64 locales)

case "${1:-test}" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  windows) packages=("${windows_packages[@]}") ;;
  *) echo "usage: $0 [run|test|windows]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
"${sudo[@]}" apt-get update -qq
# Through env: sudo resets the environment, and debconf would then try its dialogs.
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
