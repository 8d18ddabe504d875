#pragma once
// The texts of the installing mode's boxes, shared by the window's run and the worker's, and
// written word for word into the unattended mode's log.
//
// They are the ones translations of this installer were made from, and are kept word for word,
// odd spots and all: the not-installed text ends without a full stop, and the running-client
// text is the one message that does not break its two sentences with "\r". The damaged-download
// text and the rights texts came later and follow the same manner.
inline constexpr char NotInstalledText[] =
    "Larkpost is not correctly installed\ror an old Larkpost version is used.\r"
    "Please install Larkpost again and then\rrun this program once more";
inline constexpr char ConfirmText[] =
    "You are about to install Larkpost Language Pack\r\r"
    "Please make sure that Larkpost is not currently running\r"
    "After the installation is finished, Larkpost will be launched\r\r"
    "Press OK if you wish to proceed";
inline constexpr char RunningText[] =
    "Larkpost is currently running. Please quit the running copy to continue installation.";
inline constexpr char CompletionText[] = "Language installation complete";
inline constexpr char DamagedText[] =
    "The language pack in this file is damaged or incomplete.\r\r"
    "Please download it again.";
inline constexpr char IncompleteText[] =
    "Language installation incomplete\r\r"
    "Some files could not be installed. The language pack was kept so that you can run this program again.";
// Ends the incomplete text only where it can help: after a run of this process without
// administrator rights. A run with them (this process elevated, or its worker) has had them.
inline constexpr char RunAsAdministratorText[] =
    "\rIf Larkpost is in a folder that needs administrator rights, such as Program Files, "
    "run this program as administrator.";
inline constexpr char NoRightsText[] =
    "Nothing was installed\r\r"
    "Larkpost's folder needs administrator rights, and the installer could not be started with them.";

// The uninstall's boxes (LngPack.exe /UNINSTALL), in the same manner. The confirmation and the
// incomplete text are followed by one line per component or per file left, each after a "\r".
inline constexpr char UninstallConfirmText[] =
    "You are about to remove Larkpost Language Pack\r\r"
    "Please make sure that Larkpost is not currently running\r\r"
    "These components will be removed:";
inline constexpr char UninstallProceedText[] = "\r\rPress OK if you wish to proceed";
inline constexpr char UninstallRunningText[] =
    "Larkpost is currently running. Please quit the running copy to remove the language pack.";
inline constexpr char UninstalledText[] = "Larkpost Language Pack has been removed";
inline constexpr char UninstallIncompleteText[] =
    "Larkpost Language Pack could not be removed completely\r\r"
    "These files were left as they are:";
// A file changed since the pack put it there (the client updated it, a user edited it).
inline constexpr char ChangedSinceText[] = "changed since it was installed";
// A file still as the pack put it, whose previous version is no longer where the pack kept it.
inline constexpr char KeptMissingText[] = "its previous version is missing";
inline constexpr char NotRecordedText[] = "Larkpost Language Pack is not installed";
inline constexpr char DamagedRecordText[] =
    "The record of the installed language pack is damaged or names files outside Larkpost's folder.\r\r"
    "Nothing was removed.";
inline constexpr char UninstallNoRightsText[] =
    "Nothing was removed\r\r"
    "Larkpost's folder needs administrator rights, and the uninstaller could not be started with them.";
