#!/usr/bin/env bash
# The download for Windows users, in build/windows-package:
#   vantorel-VERSION-win64.zip         vantorel.exe alone;
#   vantorel-VERSION-win64-setup.exe   the installer (NSIS): the program, its uninstaller and a
#                                      Start-menu entry.
# vantorel.exe is the windows preset's program, statically linked and stripped; it may import
# only Windows' known DLLs, and it and the installer must carry the hardening asked for at link
# time, which is checked here (scripts/windows-pe-check.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

# The program alone, from the build the Windows tests use: built once for both.
build=build/windows
cmake --preset windows >/dev/null
cmake --build --preset windows --target vantorel

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[[ -n $version ]] || { echo "windows-package: no project version in $build" >&2; exit 1; }
out=build/windows-package
stage=$out/stage
rm -rf "$out"
mkdir -p "$stage"
x86_64-w64-mingw32-strip -o "$stage/vantorel.exe" "$build/src/ui/win/vantorel.exe"

# Hardened, and importing only Windows' known DLLs (scripts/windows-pe-check.sh says why).
scripts/windows-pe-check.sh program "$stage/vantorel.exe"
imports=$(x86_64-w64-mingw32-objdump -p "$stage/vantorel.exe" | sed -n 's/^\tDLL Name: //p')

zip=$out/vantorel-$version-win64.zip
python3 - "$zip" "$stage/vantorel.exe" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED, compresslevel=9) as archive:
    archive.write(sys.argv[2], "vantorel.exe")
PY
makensis -V2 -DVERSION="$version" -DEXE="$PWD/$stage/vantorel.exe" \
  -DICON="$PWD/$build/src/ui/win/vantorel.ico" \
  -DOUTFILE="$PWD/$out/vantorel-$version-win64-setup.exe" packaging/windows/vantorel.nsi
# The uninstaller is NSIS's same stub, written out at install time: the installer test checks it.
scripts/windows-pe-check.sh installer "$out/vantorel-$version-win64-setup.exe"
rm -rf "$stage"
echo "windows-package: $zip and $out/vantorel-$version-win64-setup.exe; vantorel.exe imports only $(tr '\n' ' ' <<<"$imports")"
