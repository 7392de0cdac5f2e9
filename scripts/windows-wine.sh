#!/usr/bin/env bash
# Runs a Windows program under Wine as the Windows tests expect: in the Wine prefix BUILD/wineprefix,
# made on first use, with Wine's messages off and the Chinese (PRC) locale, so that the system's
# ANSI code page is 936 as on the users' machines. The locale is compiled into BUILD/locale
# (glibc's LOCPATH), so the machine needs the locale sources (package locales) but no locale of
# its own. Wine's home is a folder of the build too (BUILD/home, with the XDG folders inside it) and
# its desktop integration is off, so nothing it does reaches the user's menus, desktop or icons.
#
# WINEDLLOVERRIDES set by the caller is added after this script's own; VANTOREL_WINE_LANG sets the
# locale Wine runs in (zh_CN.UTF-8 by default).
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
# No winemenubuilder: when a shortcut is made (the installer's Start-menu entry), it would write a
# launcher into the user's own menus and record it in the prefix's registry.
export WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=d${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"

# A home of its own, so that whatever Wine links to or writes into the user's folders stays here.
export HOME=$build/home
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache

if [[ $1 == --stop ]]; then
  [[ -d $WINEPREFIX ]] && wineserver -k 2>/dev/null || true
  exit 0
fi

mkdir -p "$HOME"
if [[ ! -e $WINEPREFIX/.ready || ! -e $LOCPATH/zh_CN.UTF-8 ]]; then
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
locale=${VANTOREL_WINE_LANG:-zh_CN.UTF-8}
# Any other locale is the machine's own.
[[ $locale == zh_CN.UTF-8 ]] || unset LOCPATH
exec env LANG="$locale" LC_ALL="$locale" wine "$@"
