; The installer for Windows users: vantorel.exe and its uninstaller in a folder of the user's own
; (no administrator's rights asked for), and one Start-menu entry. Nothing else is written: no
; registry value, no file elsewhere; the uninstaller removes exactly these three.
;
;   makensis -DVERSION=1.0.0.0 -DEXE=path\vantorel.exe -DICON=path\vantorel.ico \
;            -DOUTFILE=path\vantorel-1.0.0.0-win64-setup.exe vantorel.nsi
;
; Silent use: setup.exe /S [/D=FOLDER] installs, uninstall.exe /S removes.

; A 64-bit installer for a 64-bit program: it runs wherever the program does (and under a
; 64-bit-only Wine).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!include "MUI2.nsh"

Name "Vantorel ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Vantorel"

VIProductVersion "${VERSION}"
VIAddVersionKey /LANG=0 "ProductName" "Vantorel"
VIAddVersionKey /LANG=0 "FileDescription" "Vantorel ${VERSION} setup"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "CompanyName" "Quessa"
VIAddVersionKey /LANG=0 "LegalCopyright" "Copyright 2026 Quessa"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\vantorel.exe"

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"
!insertmacro MUI_LANGUAGE "English"

!define SHORTCUT "$SMPROGRAMS\Vantorel.lnk"

Function .onInit
  SetShellVarContext current
FunctionEnd

Function un.onInit
  SetShellVarContext current
FunctionEnd

Section
  SetOutPath "$INSTDIR"
  File "/oname=vantorel.exe" "${EXE}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "${SHORTCUT}" "$INSTDIR\vantorel.exe"
SectionEnd

Section "Uninstall"
  Delete "${SHORTCUT}"
  Delete "$INSTDIR\vantorel.exe"
  Delete "$INSTDIR\uninstall.exe"
  ; Only when empty: a folder the user chose keeps whatever else it holds.
  RMDir "$INSTDIR"
SectionEnd
