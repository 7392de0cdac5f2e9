#!/usr/bin/env bash
# The download for Windows users, in build/windows-package:
#   vantorel-VERSION-win64.zip         vantorel.exe alone;
#   vantorel-VERSION-win64-setup.exe   the installer (NSIS): the program, its uninstaller and a
#                                      Start-menu entry.
# vantorel.exe is the windows preset's program, statically linked and stripped; it may import
# only DLLs that every Windows carries, which is checked here.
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

# Windows' own DLLs: the system's C runtime (msvcrt) included, nothing from MinGW or elsewhere.
own='^(advapi32|bcrypt|comctl32|crypt32|gdi32|kernel32|msvcrt|ole32|oleaut32|shell32|user32|uxtheme|windowscodecs|ws2_32|secur32|normaliz|wldap32|shlwapi|imm32|version)\.dll$'
imports=$(x86_64-w64-mingw32-objdump -p "$stage/vantorel.exe" | sed -n 's/^\tDLL Name: //p')
[[ -n $imports ]] || { echo "windows-package: vantorel.exe imports nothing?" >&2; exit 1; }
foreign=$(tr 'A-Z' 'a-z' <<<"$imports" | grep -Ev "$own" || true)
[[ -z $foreign ]] || { echo "windows-package: vantorel.exe needs DLLs Windows lacks: $foreign" >&2; exit 1; }

zip=$out/vantorel-$version-win64.zip
python3 - "$zip" "$stage/vantorel.exe" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED, compresslevel=9) as archive:
    archive.write(sys.argv[2], "vantorel.exe")
PY
makensis -V2 -DVERSION="$version" -DEXE="$PWD/$stage/vantorel.exe" \
  -DICON="$PWD/$build/src/ui/win/vantorel.ico" \
  -DOUTFILE="$PWD/$out/vantorel-$version-win64-setup.exe" packaging/windows/vantorel.nsi
rm -rf "$stage"
echo "windows-package: $zip and $out/vantorel-$version-win64-setup.exe; vantorel.exe imports only $(tr '\n' ' ' <<<"$imports")"
