#!/usr/bin/env bash
# Checks what a Windows program of the download promises, from its PE headers (objdump -p):
#
#   scripts/windows-pe-check.sh program FILE     the program: hardened (below), and loading no DLL
#                                                from its own folder before it runs
#   scripts/windows-pe-check.sh installer FILE   the installer or its uninstaller (NSIS's stub):
#                                                hardened, but for the one exception below
#
# Hardened: ASLR (DYNAMIC_BASE, with the relocations that moving the program needs still in it:
# without them Windows loads it at its fixed address whatever the flag says), the 64-bit range for
# it (HIGH_ENTROPY_VA), and DEP (NX_COMPAT).
#
# The one exception: NSIS's stubs as Debian ships them are linked with their relocations stripped,
# so the installer and the uninstaller always load at their fixed address. Rebuilding the stubs
# from Debian's source with relocations would lift this; until then they must at least keep DEP,
# and this names them in its output. The README says so beside "unsigned".
#
# Imports: a program imports only Windows' known DLLs and COMCTL32. Windows takes a known DLL from
# its system folder, never from the program's; any other DLL a program imports is looked for in
# the program's folder first, before the program's first instruction, where a file of that name
# (left in a Downloads folder by a web page, say) would be loaded and run. COMCTL32 is redirected
# by the program's manifest to the side-by-side Common Controls 6, which the manifest must name.
# The program must also import SetDefaultDllDirectories, which its main calls first so that later
# loads by name search only the system's folder.
set -euo pipefail

[[ $# -eq 2 && ($1 == program || $1 == installer) ]] || {
  echo "usage: $0 program|installer FILE" >&2
  exit 2
}
kind=$1
file=$2
name=$(basename "$file")
source "$(dirname "$0")/lib.sh"
fail_prefix="windows-pe-check: $name: "

headers=$(x86_64-w64-mingw32-objdump -p "$file") || fail "not a PE file"
flags=$(sed -n '/^DllCharacteristics/,/^[A-Z]/p' <<<"$headers")
has_flag() { grep -q -w "$1" <<<"$flags"; }
# The relocation directory's size (objdump: "Entry 5 RVA SIZE Base Relocation Directory").
reloc_size=$(sed -n 's/^Entry 5 [0-9a-f]* \([0-9a-f]*\) Base Relocation Directory.*/\1/p' <<<"$headers")
relocatable() {
  ! grep -q 'relocations stripped' <<<"$headers" && [[ -n $reloc_size && $((16#$reloc_size)) -gt 0 ]]
}

has_flag NX_COMPAT || fail "no DEP (NX_COMPAT)"
if [[ $kind == installer ]] && ! relocatable; then
  echo "windows-pe-check: $name: the one exception: NSIS's stub has no relocations and loads at a fixed address (DEP on)"
else
  has_flag DYNAMIC_BASE || fail "no ASLR (DYNAMIC_BASE)"
  has_flag HIGH_ENTROPY_VA || fail "no high-entropy ASLR (HIGH_ENTROPY_VA)"
  relocatable || fail "DYNAMIC_BASE without relocations: Windows cannot move it"
fi
[[ $kind == installer ]] && exit 0

# Windows' known DLLs, lower case: the values under the registry key
# HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\KnownDLLs, where Microsoft's "Dynamic-link
# library search order" sends the reader for the list, as Windows 10 and Windows 11 (x64) both
# have them; the WOW64 ones left out, a 64-bit program never imports them.
known='advapi32 clbcatq combase comdlg32 coml2 difxapi gdi32 gdiplus imagehlp imm32 kernel32
msctf msvcrt normaliz nsi ole32 oleaut32 psapi rpcrt4 sechost setupapi shcore shell32 shlwapi
user32 wldap32 ws2_32'
imports=$(sed -n 's/^\tDLL Name: //p' <<<"$headers" | tr 'A-Z' 'a-z')
[[ -n $imports ]] || fail "imports nothing?"
for dll in $imports; do
  base=${dll%.dll}
  [[ $base == comctl32 ]] && continue
  grep -q -w "$base" <<<"$known" || fail "imports $dll, which is not one of Windows' known DLLs"
done
if grep -q -x 'comctl32.dll' <<<"$imports"; then
  grep -a -q 'Microsoft.Windows.Common-Controls' "$file" ||
    fail "imports COMCTL32 without a manifest that names Common Controls 6"
fi

# The names imported from KERNEL32: the lines after its "DLL Name" up to the next DLL's.
kernel32_names=$(awk '/^\tDLL Name: /{inside = tolower($3) == "kernel32.dll"; next}
                      inside && /^\t[0-9a-f]+[[:space:]]+[0-9]+[[:space:]]+[A-Za-z_]/{print $3}' <<<"$headers")
grep -q -x SetDefaultDllDirectories <<<"$kernel32_names" ||
  fail "does not import SetDefaultDllDirectories"
echo "windows-pe-check: $name: ASLR (relocatable, high entropy), DEP; imports only $(tr '\n' ' ' <<<"$imports")with SetDefaultDllDirectories"
