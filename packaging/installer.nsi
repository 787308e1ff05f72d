; The per-user installer of Vessik Vazurodo. No administrator rights: everything goes into the
; user's own Programs folder and the current user's registry hive. The player's settings live
; under %APPDATA%\Vessik Vazurodo and are never touched unless the player asks the uninstaller
; to remove them.
;
; makensis -DVERSION=x.y.z -DSTAGE=<installed layout> -DOUTFILE=<setup.exe> installer.nsi
!ifndef VERSION | STAGE | OUTFILE
  !error "VERSION, STAGE and OUTFILE must be defined"
!endif

; The programs are x86-64 only, so the installer is too (and needs no 32-bit layer).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!define NAME "Vessik Vazurodo"
!define PACK_EXE "Vessik Vazurodo.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\VessikVazurodo"
!define OWN_KEY "Software\Vessik Vazurodo"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define APPROVED_KEY "Software\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run"
!define RUN_VALUE "VessikVazurodo"

Name "${NAME}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${NAME}"
InstallDirRegKey HKCU "${OWN_KEY}" "InstallDir"
BrandingText "${NAME} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${NAME}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "${NAME} setup"
VIAddVersionKey /LANG=1033 "LegalCopyright" "The Vessik Vazurodo developers"

!include "MUI2.nsh"
!include "LogicLib.nsh"

!define MUI_ICON "${STAGE}\_internal\overlay_pack\icons\app\pack.ico"
!define MUI_UNICON "${STAGE}\_internal\overlay_pack\icons\app\pack.ico"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\${PACK_EXE}"
!define MUI_FINISHPAGE_RUN_TEXT "Start ${NAME} now"
!define MUI_COMPONENTSPAGE_NODESC

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

; Files in use cannot be replaced or removed: every program of the pack holds a named mutex
; while it runs, so a running one is found without looking into any process.
!macro WaitUntilClosed UN
Function ${UN}WaitUntilClosed
  retry:
  StrCpy $1 ""
  ${ForEach} $0 1 5 + 1
    ${Select} $0
      ${Case} 1
        StrCpy $2 "VessikOverlayPack_single_instance"
      ${Case} 2
        StrCpy $2 "VessikBuffTracker_single_instance"
      ${Case} 3
        StrCpy $2 "VessikPartyOverlay_single_instance"
      ${Case} 4
        StrCpy $2 "VessikMapOverlay_single_instance"
      ${Case} 5
        StrCpy $2 "VessikHotkeyOverlay_single_instance"
    ${EndSelect}
    ; SYNCHRONIZE access is enough to learn that the mutex exists.
    System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w r2) p .r3'
    ${If} $3 P<> 0
      System::Call 'kernel32::CloseHandle(p r3)'
      StrCpy $1 "running"
    ${EndIf}
  ${Next}
  ${If} $1 == "running"
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
      "${NAME} is running. Quit it from its tray icon (right-click, Quit Vessik Vazurodo), then press Retry." \
      /SD IDCANCEL IDRETRY retry
    Abort "${NAME} is still running."
  ${EndIf}
FunctionEnd
!macroend
!insertmacro WaitUntilClosed ""
!insertmacro WaitUntilClosed "un."

Section "Program files" SecProgram
  SectionIn RO
  Call WaitUntilClosed
  SetOutPath "$INSTDIR"
  ; An upgrade replaces the shipped data whole, so a file an older version shipped and this
  ; one does not cannot linger. Nothing of the player's lives here.
  RMDir /r "$INSTDIR\_internal"
  File "${STAGE}\Vessik Vazurodo.exe"
  File "${STAGE}\Vessik Buff Tracker.exe"
  File "${STAGE}\Vessik Party Buffs.exe"
  File "${STAGE}\Vessik Map.exe"
  File "${STAGE}\Vessik Hotkey Bar.exe"
  File /r "${STAGE}\_internal"

  WriteUninstaller "$INSTDIR\Uninstall.exe"
  CreateShortcut "$SMPROGRAMS\${NAME}.lnk" "$INSTDIR\${PACK_EXE}" "" "$INSTDIR\${PACK_EXE}" 0

  WriteRegStr HKCU "${OWN_KEY}" "InstallDir" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "The Vessik Vazurodo developers"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PACK_EXE},0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  SectionGetSize ${SecProgram} $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "un.Program files" UnSecProgram
  SectionIn RO
  Call un.WaitUntilClosed
  ; Only what the installer put here: a folder the player chose may hold other files.
  Delete "$INSTDIR\Vessik Vazurodo.exe"
  Delete "$INSTDIR\Vessik Buff Tracker.exe"
  Delete "$INSTDIR\Vessik Party Buffs.exe"
  Delete "$INSTDIR\Vessik Map.exe"
  Delete "$INSTDIR\Vessik Hotkey Bar.exe"
  RMDir /r "$INSTDIR\_internal"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"

  Delete "$SMPROGRAMS\${NAME}.lnk"
  ; "Start with Windows" would otherwise point at a program that is gone.
  DeleteRegValue HKCU "${RUN_KEY}" "${RUN_VALUE}"
  DeleteRegValue HKCU "${APPROVED_KEY}" "${RUN_VALUE}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegKey HKCU "${OWN_KEY}"
SectionEnd

; Off unless the player ticks it, and never in a silent uninstall.
Section /o "un.My settings, learned pictures and reports" UnSecState
  RMDir /r "$APPDATA\${NAME}"
SectionEnd
