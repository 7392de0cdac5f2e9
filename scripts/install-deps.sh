#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the program need.
# Quiet and quick when everything is already present.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config python3 make
  libicu-dev libcurl4-openssl-dev libssl-dev libgif-dev libpng-dev libjpeg62-turbo-dev
  qt6-base-dev qt6-base-dev-tools libqt6test6 qt6-image-formats-plugins fonts-wqy-microhei
  googletest libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  clang libclang-rt-14-dev clang-format
  xvfb xauth x11-utils xclip xdotool openbox
  dpkg-dev file lintian desktop-file-utils appstream
)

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
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
