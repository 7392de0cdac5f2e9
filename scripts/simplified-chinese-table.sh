#!/usr/bin/env bash
# Makes src/text/simplified_chinese.inc, the table behind ToSimplifiedChinese, from ICU's
# traditional-to-simplified transliteration (scripts/simplified-chinese-table.cpp). The table is
# made once and committed, so that every platform and every ICU version gives the same result;
# run this only to change it on purpose, and review the difference.
# Needs g++, pkg-config and libicu-dev.
set -euo pipefail
cd "$(dirname "$0")/.."

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck disable=SC2046
g++ -std=c++20 -O1 -o "$work/generate" scripts/simplified-chinese-table.cpp \
  $(pkg-config --cflags --libs icu-uc icu-i18n)
"$work/generate" >"$work/table.inc"
mv "$work/table.inc" src/text/simplified_chinese.inc
echo "wrote src/text/simplified_chinese.inc"
