#!/usr/bin/env bash
# Runs a Windows program under Wine as the Windows tests expect: in the Wine prefix BUILD/wineprefix,
# made on first use, with Wine's messages off and the Chinese (PRC) locale, so that the system's
# ANSI code page is 936 as on the users' machines. The locale is compiled into BUILD/locale
# (glibc's LOCPATH), so the machine needs the locale sources (package locales) but no locale of
# its own.
#
# Usage: scripts/windows-wine.sh BUILD PROGRAM [ARGUMENTS...]   (ctest's emulator)
#        scripts/windows-wine.sh BUILD --prepare                 (only makes the prefix)
#        scripts/windows-wine.sh BUILD --stop                    (ends this prefix's wineserver)
set -euo pipefail

[[ $# -ge 2 ]] || { echo "usage: $0 BUILD PROGRAM [ARGUMENTS...]" >&2; exit 2; }
build=$(realpath -m "$1")
shift

export WINEPREFIX=$build/wineprefix
export WINEDEBUG=-all
export LOCPATH=$build/locale

# No Mono and no Gecko: nothing here runs .NET or HTML, and Wine would offer to download them.
export WINEDLLOVERRIDES="mscoree=;mshtml="

if [[ $1 == --stop ]]; then
  [[ -d $WINEPREFIX ]] && wineserver -k 2>/dev/null || true
  exit 0
fi

if [[ ! -e $WINEPREFIX/.ready || ! -e $LOCPATH/zh_CN.UTF-8 ]]; then
  mkdir -p "$build"
  exec 9>"$build/.wine-lock"
  flock 9
  if [[ ! -e $LOCPATH/zh_CN.UTF-8 ]]; then
    mkdir -p "$LOCPATH"
    # -c: the locale's sources carry warnings that do not matter here.
    localedef -c -i zh_CN -f UTF-8 "$LOCPATH/zh_CN.UTF-8" 2>/dev/null || [[ -e $LOCPATH/zh_CN.UTF-8 ]]
  fi
  if [[ ! -e $WINEPREFIX/.ready ]]; then
    rm -rf "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1
    wineserver -w
    touch "$WINEPREFIX/.ready"
  fi
  exec 9>&-
fi

[[ $1 == --prepare ]] && exit 0
exec env LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8 wine "$@"
