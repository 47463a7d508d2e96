; The Windows installer: a per-user install of the program into the user's local programs folder,
; with a Start menu entry, the wendra: URL scheme registered for the user and an uninstaller listed
; under the user's installed programs. `/S` installs silently (the update hand-off uses it).
;
; makensis defines (the build's `windows_installer` target passes them; paths absolute, as makensis
; works in this folder):
;   PROGRAM          the program file (Wendra.exe)
;   OUTFILE          the installer to write
;   VERSION_HEADER   the generated wendra_version.h: version, product and company name
;   WEBVIEW2_LOADER  optional: WebView2Loader.dll, installed beside the program
;   VERSION          optional: overrides the header's version
;
; A running Wendra of the install folder would leave a half-replaced program behind, so it is
; closed first: the silent installer gives it 10 seconds to end by itself (an update's hand-off
; ends the old program right after starting the installer) and then ends it; the interactive
; installer asks before it ends it. A silent install that closed Wendra, or that an update started
; (`/UPDATE`), starts the new version when it is done.
Unicode true
Target amd64-unicode
RequestExecutionLevel user
SetCompressor /SOLID lzma
ManifestSupportedOS all

!ifndef PROGRAM
  !error "makensis needs -DPROGRAM= (the program file)"
!endif
!ifndef OUTFILE
  !error "makensis needs -DOUTFILE= (the installer to write)"
!endif
!ifndef VERSION_HEADER
  !error "makensis needs -DVERSION_HEADER= (the generated wendra_version.h)"
!endif
!ifndef VERSION
  !searchparse /file "${VERSION_HEADER}" `#define WENDRA_VERSION_TEXT "` VERSION `"`
!endif
!searchparse /file "${VERSION_HEADER}" `#define WENDRA_PRODUCT_NAME "` PRODUCT `"`
!searchparse /file "${VERSION_HEADER}" `#define WENDRA_COMPANY_NAME "` COMPANY `"`
!searchparse /file "${VERSION_HEADER}" `#define WENDRA_IDENTIFIER "` IDENTIFIER `"`
!searchparse "${VERSION}" `` VERSION_MAJOR `.` VERSION_MINOR `.` VERSION_PATCH

!define PROGRAM_FILE "Wendra.exe"
!define UNINSTALLER_FILE "uninstall.exe"
!define SCHEME "wendra"
!define SCHEME_KEY "Software\Classes\${SCHEME}"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Wendra"
!define START_MENU_ENTRY "$SMPROGRAMS\${PRODUCT}.lnk"

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Wendra"
; An update goes where the first install went.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION_MAJOR}.${VERSION_MINOR}.${VERSION_PATCH}.0"
VIFileVersion "${VERSION_MAJOR}.${VERSION_MINOR}.${VERSION_PATCH}.0"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "CompanyName" "${COMPANY}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "${COMPANY}"

!define MUI_ICON "../icons/icon.ico"
!define MUI_UNICON "../icons/icon.ico"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\${PROGRAM_FILE}"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "PortugueseBR"

LangString RUNNING_ASK ${LANG_PORTUGUESEBR} "O ${PRODUCT} está aberto e será fechado para continuar."
LangString NOT_CLOSED ${LANG_PORTUGUESEBR} "Não foi possível fechar o ${PRODUCT}. Feche-o e tente de novo."

Var closed_program

; Ends every process whose program file is $INSTDIR\Wendra.exe. Silent: each gets `patience_ms`
; to end by itself first. Interactive: the user is asked first; a refusal ends the installer. Sets
; $closed_program to 1 when one was running. Aborts when one cannot be ended.
!macro CLOSE_RUNNING_PROGRAM prefix patience_ms
Function ${prefix}CloseRunningProgram
  Push $0
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  Push $6
  Push $7
  StrCpy $closed_program 0
  StrCpy $7 0  ; asked already
  ; The process ids: 4096 of them, more than a session runs.
  System::Alloc 16384
  Pop $0
  System::Call "kernel32::K32EnumProcesses(p r0, i 16384, *i .r1) i .r2"
  ${If} $2 <> 0
    IntOp $1 $1 / 4
    StrCpy $2 0
    ${DoWhile} $2 < $1
      IntOp $3 $2 * 4
      IntPtrOp $3 $0 + $3
      System::Call "*$3(i .r4)"
      ; PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE | SYNCHRONIZE
      System::Call "kernel32::OpenProcess(i 0x101001, i 0, i r4) p .r5"
      ${If} $5 P<> 0
        StrCpy $6 1024
        System::Call "kernel32::QueryFullProcessImageNameW(p r5, i 0, w .r3, *i r6) i .r4"
        ${If} $4 <> 0
        ${AndIf} $3 == "$INSTDIR\${PROGRAM_FILE}"
          StrCpy $closed_program 1
          ${If} ${Silent}
            System::Call "kernel32::WaitForSingleObject(p r5, i ${patience_ms}) i .r4"
          ${Else}
            StrCpy $4 1  ; still running
            ${If} $7 == 0
              MessageBox MB_OKCANCEL|MB_ICONEXCLAMATION "$(RUNNING_ASK)" /SD IDOK IDOK close_it
              System::Call "kernel32::CloseHandle(p r5)"
              System::Free $0
              Quit
              close_it:
              StrCpy $7 1
            ${EndIf}
          ${EndIf}
          ${If} $4 <> 0
            System::Call "kernel32::TerminateProcess(p r5, i 1)"
            System::Call "kernel32::WaitForSingleObject(p r5, i 10000) i .r4"
            ${If} $4 <> 0
              System::Call "kernel32::CloseHandle(p r5)"
              System::Free $0
              MessageBox MB_OK|MB_ICONSTOP "$(NOT_CLOSED)" /SD IDOK
              SetErrorLevel 2
              Quit
            ${EndIf}
          ${EndIf}
        ${EndIf}
        System::Call "kernel32::CloseHandle(p r5)"
      ${EndIf}
      IntOp $2 $2 + 1
    ${Loop}
  ${EndIf}
  System::Free $0
  Pop $7
  Pop $6
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd
!macroend
; An update's old program is ending when the installer starts; nothing ends by itself for an
; uninstall.
!insertmacro CLOSE_RUNNING_PROGRAM "" 10000
!insertmacro CLOSE_RUNNING_PROGRAM "un." 1000

Section "Wendra" main_section
  SectionIn RO
  SetShellVarContext current
  Call CloseRunningProgram
  SetOutPath "$INSTDIR"
  SetOverwrite on
  File "/oname=${PROGRAM_FILE}" "${PROGRAM}"
!ifdef WEBVIEW2_LOADER
  File "/oname=WebView2Loader.dll" "${WEBVIEW2_LOADER}"
!else
  ; A build without the loader must not leave an older one beside the new program.
  Delete "$INSTDIR\WebView2Loader.dll"
!endif
  WriteUninstaller "$INSTDIR\${UNINSTALLER_FILE}"

  CreateShortcut "${START_MENU_ENTRY}" "$INSTDIR\${PROGRAM_FILE}" "" "$INSTDIR\${PROGRAM_FILE}" 0

  ; The sign-in hand-back links open the program (a running one takes them over).
  WriteRegStr HKCU "${SCHEME_KEY}" "" "URL:${PRODUCT}"
  WriteRegStr HKCU "${SCHEME_KEY}" "URL Protocol" ""
  WriteRegStr HKCU "${SCHEME_KEY}\DefaultIcon" "" '"$INSTDIR\${PROGRAM_FILE}",0'
  WriteRegStr HKCU "${SCHEME_KEY}\shell\open\command" "" '"$INSTDIR\${PROGRAM_FILE}" "%1"'

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${COMPANY}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\${PROGRAM_FILE}",0'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER_FILE}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER_FILE}" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "VersionMajor" ${VERSION_MAJOR}
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "VersionMinor" ${VERSION_MINOR}
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0

  ; Nobody sees a finish page in silent mode: the program comes back when the installer closed it
  ; or an update started the installer.
  ${If} ${Silent}
    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/UPDATE" $1
    ${If} $closed_program == 1
    ${OrIfNot} ${Errors}
      Exec '"$INSTDIR\${PROGRAM_FILE}"'
    ${EndIf}
  ${EndIf}
SectionEnd

Section "Uninstall"
  SetShellVarContext current
  Call un.CloseRunningProgram
  Delete "$INSTDIR\${PROGRAM_FILE}"
  Delete "$INSTDIR\WebView2Loader.dll"
  Delete "$INSTDIR\${UNINSTALLER_FILE}"
  ; Only an empty folder goes: whatever else the user put there stays.
  RMDir "$INSTDIR"
  Delete "${START_MENU_ENTRY}"
  DeleteRegKey HKCU "${SCHEME_KEY}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ; The program's data: the web views' storage with the signed-in session. An update runs no
  ; uninstaller, so only a removal takes it.
  RMDir /r "$LOCALAPPDATA\${IDENTIFIER}"
SectionEnd
