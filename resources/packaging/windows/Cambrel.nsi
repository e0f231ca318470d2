; Cambrel's Windows installer (NSIS 3, makensis). scripts/package-windows
; passes what comes from the build:
;   VERSION       the project's version (CMAKE_PROJECT_VERSION)
;   PLUGIN_DLL    the VST 2 plug-in to install as Cambrel.dll
;   PLUGIN_CLAP   the CLAP plug-in to install as Cambrel.clap (when built)
;   OUTFILE       the installer to write
;
; Cambrel.dll goes into the common VST 2 folder of 64-bit Windows (or the
; folder chosen on the directory page, or given with /D=), Cambrel.clap into
; the common CLAP folder, the uninstaller into the maker's folder under
; Program Files, listed among the installed programs. The uninstaller removes
; what the installer put there and nothing else: other plug-ins in the shared
; folders, the user's programs and the settings file that all of the maker's
; plug-ins share (both in the user's roaming application-data folder) stay.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma

!ifndef VERSION
  !error "VERSION comes from scripts/package-windows"
!endif
!ifndef PLUGIN_DLL
  !error "PLUGIN_DLL comes from scripts/package-windows"
!endif
!ifndef OUTFILE
  !error "OUTFILE comes from scripts/package-windows"
!endif

!include "MUI2.nsh"
!include "LogicLib.nsh"

!define PRODUCT "Cambrel"
!define PUBLISHER "Velquist"
; Hosts' common folders for 64-bit plug-ins.
!define VST2_FOLDER "$COMMONFILES64\VST2"
!define CLAP_FOLDER "$COMMONFILES64\CLAP"
!define MAKER_FOLDER "$PROGRAMFILES64\${PUBLISHER}"
!define UNINSTALLER_FOLDER "${MAKER_FOLDER}\${PRODUCT}"
!define UNINSTALLER "${UNINSTALLER_FOLDER}\Uninstall ${PRODUCT}.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
; Where this install put the CLAP plug-in; absent when it put none.
!define CLAP_VALUE "ClapLocation"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "${VST2_FOLDER}"
; A second install offers the folder of the first.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin
ShowInstDetails show
ShowUninstDetails show

; Windows' file properties of the installer; its version has four numbers.
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} ${VERSION} setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${PUBLISHER}"

!define MUI_ABORTWARNING
!ifdef PLUGIN_CLAP
  !define CLAP_TEXT "$\r$\n$\r$\nThe CLAP plug-in Cambrel.clap goes into the common CLAP folder, where CLAP hosts look."
!else
  !define CLAP_TEXT ""
!endif
!define MUI_DIRECTORYPAGE_TEXT_TOP "Setup installs the VST 2 plug-in Cambrel.dll into the folder below, the common folder of 64-bit VST 2 plug-ins. If your host looks for VST 2 plug-ins in a folder of its own, choose that folder.${CLAP_TEXT}"
!define MUI_DIRECTORYPAGE_TEXT_DESTINATION "VST 2 plug-in folder"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; Removes the plug-ins that the recorded install put in place, wherever it
; put them: before an install, so that hosts never find two copies of
; Cambrel; in the uninstaller, as its work. A folder goes only when nothing
; else is left in it.
!macro RemoveRecordedPlugins un
  Function ${un}RemoveRecordedPlugins
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 != ""
      Delete "$0\${PRODUCT}.dll"
      RMDir "$0"
    ${EndIf}
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "${CLAP_VALUE}"
    ${If} $0 != ""
      Delete "$0\${PRODUCT}.clap"
      RMDir "$0"
    ${EndIf}
  FunctionEnd
!macroend
!insertmacro RemoveRecordedPlugins ""
!insertmacro RemoveRecordedPlugins "un."

Section "${PRODUCT}"
  SetRegView 64
  Call RemoveRecordedPlugins
  DeleteRegValue HKLM "${UNINSTALL_KEY}" "${CLAP_VALUE}"

  SetOutPath "$INSTDIR"
  File "/oname=${PRODUCT}.dll" "${PLUGIN_DLL}"

!ifdef PLUGIN_CLAP
  SetOutPath "${CLAP_FOLDER}"
  File "/oname=${PRODUCT}.clap" "${PLUGIN_CLAP}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "${CLAP_VALUE}" "${CLAP_FOLDER}"
!endif

  SetOutPath "${UNINSTALLER_FOLDER}"
  WriteUninstaller "${UNINSTALLER}"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$\"${UNINSTALLER}$\""
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" "$\"${UNINSTALLER}$\""
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" "$\"${UNINSTALLER}$\" /S"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  SectionGetSize 0 $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Uninstall"
  SetRegView 64
  Call un.RemoveRecordedPlugins
  Delete "${UNINSTALLER}"
  RMDir "${UNINSTALLER_FOLDER}"
  ; The maker's folder stays while another of its products is installed.
  RMDir "${MAKER_FOLDER}"
  ; Last, so that the entry is there as long as anything else is.
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd

