#!/usr/bin/env bash
# Renders the PNG icons from the SVG (needs rsvg-convert, Debian's librsvg2-bin). The PNGs are
# committed, so that a build needs no SVG renderer: run this after changing the SVG.
set -euo pipefail
cd "$(dirname "$0")/../packaging/icons"
name=io.github.quessa.Vantorel
# The sizes the build packs (the one list, which CMake reads too).
read -ra sizes <sizes
for size in "${sizes[@]}"; do
  mkdir -p "${size}x${size}"
  rsvg-convert --width "$size" --height "$size" "$name.svg" --output "${size}x${size}/$name.png"
done
echo "icons: rendered $(ls -d ./*x*/ | wc -l) sizes"
