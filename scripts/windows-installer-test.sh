#!/usr/bin/env bash
# The installer under Wine: a silent install (/S) puts vantorel.exe (the zip's, byte for byte),
# the uninstaller and the Start-menu entry in place and writes nothing else; a silent uninstall
# takes all of it away again, leaving the Wine prefix's files and registry as they were. Neither
# reaches outside the prefix: the user's own menus, launchers and icons stay as they were.
#
#   scripts/windows-installer-test.sh [BUILD]   (BUILD: the build folder whose Wine prefix is used,
#                                                build/windows by default; run windows-package.sh
#                                                first)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/windows}
out=build/windows-package
setup=$(ls "$out"/vantorel-*-win64-setup.exe 2>/dev/null | head -n1)
zip=$(ls "$out"/vantorel-*-win64.zip 2>/dev/null | head -n1)
[[ -n $setup && -n $zip ]] || { echo "installer: no installer in $out (scripts/windows-package.sh)" >&2; exit 1; }

source scripts/lib.sh
fail_prefix="installer: FAILED: "
ok() { echo "installer: ok: $*"; }
wine_run() { scripts/windows-wine.sh "$build" "$@"; }
stop() { scripts/windows-wine.sh "$build" --stop; }
trap stop EXIT

work=$(mktemp -d)
export work
trap 'stop; rm -rf "$work"' EXIT
scripts/windows-wine.sh "$build" --prepare
prefix=$build/wineprefix
user=$prefix/drive_c/users/$(id -un)
folder=$user/AppData/Local/Programs/Vantorel
shortcut="$user/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Vantorel.lnk"

# Every file and folder of the prefix but the temporary ones, and the registry's mentions of the
# program. The registry files themselves change whenever Wine runs, so only what they say counts.
snapshot() {
  (cd "$prefix/drive_c" && find . -path ./users/*/Temp -prune -o -path ./windows/temp -prune -o -print | sort)
}
registry_mentions() { grep -i -h vantorel "$prefix"/*.reg || true; }

# Where a desktop keeps the user's menus, launchers and icons (the XDG folders, as the user has
# them): a shortcut that Wine turned into a launcher would land there.
outside=("${XDG_DATA_HOME:-$HOME/.local/share}/applications" "${XDG_CONFIG_HOME:-$HOME/.config}/menus"
  "${XDG_DATA_HOME:-$HOME/.local/share}/icons")
outside_snapshot() {
  local folder
  for folder in "${outside[@]}"; do
    [[ ! -e $folder ]] || find "$folder" -printf '%p %y %s %T@\n'
  done | sort
}
outside_snapshot >"$work/outside-before"

[[ ! -e $folder ]] || fail "$folder is there before the install"
snapshot >"$work/before"
registry_mentions >"$work/registry-before"

wine_run "$setup" /S || fail "the installer ended with exit code $?"
cmp -s <(python3 -c 'import sys, zipfile; sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read("vantorel.exe"))' "$zip") "$folder/vantorel.exe" || fail "the installed vantorel.exe is not the zip's"
[[ -s $folder/uninstall.exe ]] || fail "no uninstaller in $folder"
scripts/windows-pe-check.sh installer "$folder/uninstall.exe" || fail "the uninstaller's headers"
[[ -s $shortcut ]] || fail "no Start-menu entry"
grep -a -q 'vantorel\.exe' "$shortcut" || fail "the Start-menu entry does not name vantorel.exe"
snapshot >"$work/installed"
added=$(comm -13 "$work/before" "$work/installed")
removed=$(comm -23 "$work/before" "$work/installed")
expected_added=$(printf '%s\n' \
  "./users/$(id -un)/AppData/Local/Programs" \
  "./users/$(id -un)/AppData/Local/Programs/Vantorel" \
  "./users/$(id -un)/AppData/Local/Programs/Vantorel/uninstall.exe" \
  "./users/$(id -un)/AppData/Local/Programs/Vantorel/vantorel.exe" \
  "./users/$(id -un)/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Vantorel.lnk" | sort)
# A prefix may already have the Programs folder.
[[ $(grep -v '/AppData/Local/Programs$' <<<"$added") == "$(grep -v '/AppData/Local/Programs$' <<<"$expected_added")" ]] ||
  fail "the install wrote other files: $added"
[[ -z $removed ]] || fail "the install removed files: $removed"
[[ $(registry_mentions) == "$(cat "$work/registry-before")" ]] || fail "the install wrote to the registry: $(registry_mentions)"
ok "silent install: vantorel.exe, uninstall.exe and the Start-menu entry, nothing else"

# The uninstaller runs a copy of itself from the temporary folder and returns at once: poll.
wine_run "$folder/uninstall.exe" /S || fail "the uninstaller ended with exit code $?"
uninstalled() { [[ ! -e $folder && ! -e $shortcut ]]; }
wait_for 30 uninstalled || true  # what is left is named below
[[ ! -e $folder ]] || fail "the uninstaller left $(ls -A "$folder")"
[[ ! -e $shortcut ]] || fail "the uninstaller left the Start-menu entry"
after=$(snapshot | grep -v '/AppData/Local/Programs$')
[[ $after == "$(grep -v '/AppData/Local/Programs$' "$work/before")" ]] ||
  fail "the uninstall left files behind: $(diff "$work/before" <(snapshot) || true)"
[[ $(registry_mentions) == "$(cat "$work/registry-before")" ]] || fail "registry: $(registry_mentions)"
# The uninstaller runs as a copy of itself in the temporary folder, which cannot delete itself:
# NSIS has Windows delete it, and its folder, at the next start. Once the copy has ended, whatever
# is left there must be among the files Windows is to delete (PendingFileRenameOperations).
timeout 60 env WINEPREFIX="$PWD/$prefix" wineserver -w || fail "the uninstaller did not end"
python3 - "$prefix" <<'PY' || fail "the uninstaller left files in the temporary folder"
import os, re, sys
prefix = sys.argv[1]
drive = os.path.join(prefix, "drive_c")
since = os.path.getmtime(os.path.join(os.environ["work"], "before"))
registry = open(os.path.join(prefix, "system.reg"), encoding="utf-8", errors="replace").read()
pending = "".join(re.findall(r'"PendingFileRenameOperations"=str\(7\):"([^"]*)"', registry))
pending = pending.replace("\\\\", "\\").lower()
left = []
for folder, _, files in os.walk(os.path.join(drive, "users")):
    if os.sep + "Temp" not in folder:
        continue
    for name in files:
        path = os.path.join(folder, name)
        windows = "c:\\" + os.path.relpath(path, drive).replace("/", "\\").lower()
        if os.path.getmtime(path) >= since and windows not in pending:
            left.append(path)
for path in left:
    print("left:", path, file=sys.stderr)
sys.exit(1 if left else 0)
PY
outside_snapshot >"$work/outside-after"
cmp -s "$work/outside-before" "$work/outside-after" ||
  fail "the install and uninstall changed the user's menus or icons: $(diff "$work/outside-before" "$work/outside-after" || true)"
ok "the user's menus, launchers and icons untouched"
ok "silent uninstall: nothing left behind (the uninstaller's own copy Windows deletes at the next start)"
