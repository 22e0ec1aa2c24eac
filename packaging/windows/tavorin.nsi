; The Windows installer: a per-user install that registers Tavorin for the demo types under
; HKCU\Software\Classes only, and an uninstaller that takes back exactly what it made.
;   makensis -DFILES=<files.nsh> -DUNFILES=<unfiles.nsh> -DOUTFILE=<setup.exe> -DLICENSE=<LICENSE>
;            -DICON=<tavorin.ico> -DVERSION=2.4 tavorin.nsi
; FILES holds the SetOutPath/File lines of the program folder's files and UNFILES their
; Delete/RMDir lines; scripts/package writes both from the same folder.

; A 64-bit installer for a 64-bit program; it also runs where no 32-bit layer is installed.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!include MUI2.nsh
!include LogicLib.nsh
!include nsDialogs.nsh
!include FileFunc.nsh

!define PROGID "Tavorin.Demo"
!define CLASSES "Software\Classes"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tavorin"
!define PUBLISHER "Tavorin developers"
; The demo types Tavorin registers for (never .gz or .zip: those are other programs' types).
!define EXTENSIONS ".dem .qwd .dm2 .cin .dm3 .hd2 .dm_66 .dm_67 .dm_68 .dm_71"

Name "Tavorin ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Tavorin"
; An upgrade or a reinstall goes where the first install went (a folder of the user's choice too).
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "Tavorin ${VERSION}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_NOAUTOCLOSE

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${LICENSE}"
!insertmacro MUI_PAGE_DIRECTORY
Page custom DefaultsPage DefaultsPageLeave
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

VIProductVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "Tavorin"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "Tavorin installer"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "MIT licence"

Var Taken       ; the extensions another program opens by default, blank-separated
Var Chosen      ; those of them whose default is the user's own choice in Windows (UserChoice)
Var ChosenText  ; the same, each with the program that opens it now, for the page
Var TakeOver    ; those of them the user ticked on the checkbox page
Var Boxes       ; the checkbox window handles, blank-separated, in the order of $Taken
Var List        ; a blank-separated list being taken apart by SplitFirst
Var Word
Var Char

; $R0 = the program identifier that opens the extension by default now, or empty: the user's
; own choice in Explorer first, then the per-user and the machine-wide classes, read apart (the
; merged HKCR view is not the same on every system).
!macro DefaultOf ext
  ClearErrors
  ReadRegStr $R0 HKCU "Software\Microsoft\Windows\CurrentVersion\Explorer\FileExts\${ext}\UserChoice" "ProgId"
  ${If} $R0 == ""
    ReadRegStr $R0 HKCU "${CLASSES}\${ext}" ""
  ${EndIf}
  ${If} $R0 == ""
    ReadRegStr $R0 HKLM "${CLASSES}\${ext}" ""
  ${EndIf}
!macroend

; $R1 = the program identifier of the user's own choice in Windows for the extension, or empty.
; Where there is one, Windows alone decides: a default written by an installer is not used.
!macro UserChoiceOf ext
  ClearErrors
  ReadRegStr $R1 HKCU "Software\Microsoft\Windows\CurrentVersion\Explorer\FileExts\${ext}\UserChoice" "ProgId"
!macroend

Function .onInit
  ; Another program's default (not ours from an earlier install) counts as taken; where the
  ; user chose it in Windows, it is listed apart, without a tick that could not work.
  StrCpy $Taken ""
  StrCpy $Chosen ""
  StrCpy $ChosenText ""
  StrCpy $TakeOver ""
  StrCpy $List "${EXTENSIONS}"
  ${Do}
    Call SplitFirst
    ${If} $Word == ""
      ${Break}
    ${EndIf}
    !insertmacro DefaultOf $Word
    !insertmacro UserChoiceOf $Word
    ${If} $R0 == ""
    ${OrIf} $R0 == "${PROGID}"
    ${OrIf} $R0 == "Applications\tavorin.exe"
      ${Continue}
    ${EndIf}
    ${If} $R1 != ""
      StrCpy $Chosen "$Chosen$Word "
      ${If} $ChosenText != ""
        StrCpy $ChosenText "$ChosenText, "
      ${EndIf}
      StrCpy $ChosenText "$ChosenText$Word ($R1)"
    ${Else}
      StrCpy $Taken "$Taken$Word "
    ${EndIf}
  ${Loop}
FunctionEnd

; Takes the first blank-separated word off $List into $Word (empty when the list is used up).
!macro SplitFirstFunction prefix
Function ${prefix}SplitFirst
  StrCpy $Word ""
  ${Do}
    StrCpy $Char $List 1
    StrCpy $List $List "" 1
    ${If} $Char == " "
    ${AndIf} $Word == ""
      ${Continue}
    ${EndIf}
    ${If} $Char == " "
    ${OrIf} $Char == ""
      ${Break}
    ${EndIf}
    StrCpy $Word "$Word$Char"
  ${Loop}
FunctionEnd
!macroend
!insertmacro SplitFirstFunction ""
!insertmacro SplitFirstFunction "un."

; The checkbox page: shown only when another program already opens some of the types. Nothing
; is ticked at first, so nothing is taken over unless the user asks. The types whose default the
; user chose in Windows get no tick (Windows would ignore it): the page says how to choose
; Tavorin for them there.
Function DefaultsPage
  ${If} $Taken == ""
  ${AndIf} $Chosen == ""
    Abort
  ${EndIf}
  !insertmacro MUI_HEADER_TEXT "Demo types another program opens" \
    "Choose the types Tavorin shall open on a double-click from now on."
  nsDialogs::Create 1018
  Pop $0
  StrCpy $Boxes ""
  StrCpy $R3 0
  ${If} $Taken != ""
    ${NSD_CreateLabel} 0 0 100% 24u "Another program opens these types. Tavorin is added to their $\"Open with$\" list either way; tick a type to make Tavorin its default."
    Pop $0
    StrCpy $R3 28
  ${EndIf}
  StrCpy $List $Taken
  ${Do}
    Call SplitFirst
    ${If} $Word == ""
      ${Break}
    ${EndIf}
    !insertmacro DefaultOf $Word
    ${NSD_CreateCheckbox} 0 $R3u 100% 12u "$Word   (now opened by $R0)"
    Pop $0
    StrCpy $Boxes "$Boxes$0 "
    IntOp $R3 $R3 + 13
  ${Loop}
  ${If} $Chosen != ""
    IntOp $R3 $R3 + 4
    ${NSD_CreateLabel} 0 $R3u 100% 52u "You chose the program for these types in Windows: $ChosenText. Tavorin is in their $\"Open with$\" list; to make it their default, right-click a demo of the type, choose $\"Open with$\" → $\"Choose another app$\", pick Tavorin and tick $\"Always$\" (or choose Tavorin for the type on the Default apps page of Windows' Settings)."
    Pop $0
  ${EndIf}
  nsDialogs::Show
FunctionEnd

Function DefaultsPageLeave
  StrCpy $TakeOver ""
  StrCpy $R4 $Taken
  StrCpy $List $Boxes
  ${Do}
    Call SplitFirst
    ${If} $Word == ""
      ${Break}
    ${EndIf}
    StrCpy $R5 $Word
    StrCpy $R6 $List
    StrCpy $List $R4
    Call SplitFirst
    StrCpy $R4 $List
    StrCpy $List $R6
    ${NSD_GetState} $R5 $0
    ${If} $0 == ${BST_CHECKED}
      StrCpy $TakeOver "$TakeOver$Word "
    ${EndIf}
  ${Loop}
FunctionEnd

; $R6 = 1 when the extension $R2 is one the user ticked.
Function IsTakenOver
  StrCpy $R6 0
  StrCpy $R7 $List
  StrCpy $R8 $Word
  StrCpy $List $TakeOver
  ${Do}
    Call SplitFirst
    ${If} $Word == ""
      ${Break}
    ${EndIf}
    ${If} $Word == $R2
      StrCpy $R6 1
    ${EndIf}
  ${Loop}
  StrCpy $List $R7
  StrCpy $Word $R8
FunctionEnd

; Registers one extension ($R2): always in the "Open with" list, and the default only where no
; program has one yet or where the user asked for it.
Function RegisterExtension
  WriteRegStr HKCU "${CLASSES}\$R2\OpenWithProgids" "${PROGID}" ""
  WriteRegStr HKCU "${CLASSES}\Applications\tavorin.exe\SupportedTypes" "$R2" ""
  !insertmacro DefaultOf $R2
  ${If} $R0 == ""
  ${OrIf} $R0 == "${PROGID}"
    StrCpy $R6 1
  ${Else}
    Call IsTakenOver
  ${EndIf}
  ${If} $R6 == 1
    WriteRegStr HKCU "${CLASSES}\$R2" "" "${PROGID}"
  ${EndIf}
FunctionEnd

Section "Tavorin"
  SetShellVarContext current
  !include "${FILES}"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The program identifier and its two verbs.
  WriteRegStr HKCU "${CLASSES}\${PROGID}" "" "Quake-family demo"
  WriteRegStr HKCU "${CLASSES}\${PROGID}\DefaultIcon" "" '"$INSTDIR\tavorin.exe",0'
  WriteRegStr HKCU "${CLASSES}\${PROGID}\shell" "" "open"
  WriteRegStr HKCU "${CLASSES}\${PROGID}\shell\open\command" "" '"$INSTDIR\tavorin.exe" "%1"'
  WriteRegStr HKCU "${CLASSES}\${PROGID}\shell\playwithmod" "" "Play with mod…"
  WriteRegStr HKCU "${CLASSES}\${PROGID}\shell\playwithmod\command" "" '"$INSTDIR\tavorin.exe" -mod "%1"'

  ; The application's own entry, which "Open with" lists.
  WriteRegStr HKCU "${CLASSES}\Applications\tavorin.exe" "FriendlyAppName" "Tavorin"
  WriteRegStr HKCU "${CLASSES}\Applications\tavorin.exe\DefaultIcon" "" '"$INSTDIR\tavorin.exe",0'
  WriteRegStr HKCU "${CLASSES}\Applications\tavorin.exe\shell\open\command" "" '"$INSTDIR\tavorin.exe" "%1"'

  StrCpy $List "${EXTENSIONS}"
  ${Do}
    Call SplitFirst
    ${If} $Word == ""
      ${Break}
    ${EndIf}
    StrCpy $R2 $Word
    Call RegisterExtension
  ${Loop}

  CreateShortcut "$SMPROGRAMS\Tavorin.lnk" "$INSTDIR\tavorin.exe" "" "$INSTDIR\tavorin.exe" 0
  CreateShortcut "$SMPROGRAMS\Tavorin demo library.lnk" "$INSTDIR\tavorin.exe" "--library" "$INSTDIR\tavorin.exe" 0

  ; Apps & features.
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Tavorin"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\tavorin.exe",0'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0

  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd

Section "Uninstall"
  SetShellVarContext current
  ; First, while the program is still here: it undoes what a stopped run left in a game folder
  ; (a staged demo, our pak), from its own records wherever they are kept.
  ${If} ${FileExists} "$INSTDIR\tavorin.exe"
    ExecWait '"$INSTDIR\tavorin.exe" --recover'
  ${EndIf}
  !include "${UNFILES}"
  Delete "$INSTDIR\uninstall.exe"
  ; The lock files an older version kept beside the program. A journal left after the recovery
  ; is the only record of what it could not undo yet: it stays, and so does the folder.
  Delete "$INSTDIR\tavorin-run-*.lock"
  ; The settings and the mod lists are the user's: asked for; kept by a silent uninstall.
  ${If} ${FileExists} "$INSTDIR\tavorin.ini"
    MessageBox MB_YESNO|MB_ICONQUESTION "Delete your Tavorin settings (tavorin.ini) too?" /SD IDNO IDNO keep
    Delete "$INSTDIR\tavorin.ini"
    keep:
  ${EndIf}
  ${If} ${FileExists} "$INSTDIR\mods.ini"
  ${OrIf} ${FileExists} "$INSTDIR\q1-mods.txt"
    MessageBox MB_YESNO|MB_ICONQUESTION "Delete your mod lists (mods.ini and q1-mods.txt) too?" /SD IDNO IDNO keepLists
    Delete "$INSTDIR\mods.ini"
    Delete "$INSTDIR\q1-mods.txt"
    keepLists:
  ${EndIf}
  RMDir "$INSTDIR"

  Delete "$SMPROGRAMS\Tavorin.lnk"
  Delete "$SMPROGRAMS\Tavorin demo library.lnk"

  DeleteRegKey HKCU "${CLASSES}\${PROGID}"
  DeleteRegKey HKCU "${CLASSES}\Applications\tavorin.exe"
  StrCpy $List "${EXTENSIONS}"
  ${Do}
    Call un.SplitFirst
    ${If} $Word == ""
      ${Break}
    ${EndIf}
    DeleteRegValue HKCU "${CLASSES}\$Word\OpenWithProgids" "${PROGID}"
    DeleteRegKey /ifempty /ifnovalues HKCU "${CLASSES}\$Word\OpenWithProgids"
    ; The default goes only while it is still ours; another program's stays.
    ReadRegStr $R0 HKCU "${CLASSES}\$Word" ""
    ${If} $R0 == "${PROGID}"
      DeleteRegValue HKCU "${CLASSES}\$Word" ""
    ${EndIf}
    DeleteRegKey /ifempty /ifnovalues HKCU "${CLASSES}\$Word"
  ${Loop}
  DeleteRegKey HKCU "${UNINSTALL_KEY}"

  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd
