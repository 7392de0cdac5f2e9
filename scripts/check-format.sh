#!/usr/bin/env bash
# Fails when a C++ file differs from what clang-format 19 makes of it.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files -co --exclude-standard -- '*.cpp' '*.h')
[[ ${#files[@]} -eq 0 ]] || clang-format-19 --dry-run -Werror "${files[@]}"
echo "format: ${#files[@]} files clean"
