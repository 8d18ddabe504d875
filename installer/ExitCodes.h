#pragma once
// The installer's exit codes outside the window's own run, which always ends with 0. Each is one
// of Windows' system error codes, so that deployment tools, `net helpmsg` and a waiting installer
// read them alike; an elevated worker hands its outcome back by the same codes. The winget
// manifest lists the same codes, and a test holds it to this enumeration.
#include <cstdint>

enum TExitCode : uint32_t {
  exitComplete = 0,        // every chosen file is in place
  exitNeedsRights = 740,   // ERROR_ELEVATION_REQUIRED: the folder needs administrator rights
  exitDeclined = 1602,     // ERROR_INSTALL_USEREXIT: the consent prompt was declined
  exitIncomplete = 1603,   // ERROR_INSTALL_FAILURE: some files could not be written
  exitNotInstalled = 1605, // ERROR_UNKNOWN_PRODUCT: no usable client folder
  exitClientRunning = 1618,// ERROR_INSTALL_ALREADY_RUNNING: Larkpost runs; nothing written
  exitNoPack = 1619,       // ERROR_INSTALL_PACKAGE_OPEN_FAILED: no pack, or it cannot be read
  exitBadPack = 1620,      // ERROR_INSTALL_PACKAGE_INVALID: damaged, or none of the chosen rows
  exitBadCommandLine = 1639// ERROR_INVALID_COMMAND_LINE
};

// What each code means, in the words that the help box and the log give it.
struct TExitCodeDef {
  TExitCode Code;
  const char* Meaning;
};
inline constexpr TExitCodeDef ExitCodeTable[] = {
    {exitComplete, "every chosen file is in place"},
    {exitIncomplete, "incomplete: some files could not be written (each one in the log)"},
    {exitClientRunning, "Larkpost is running; nothing was written"},
    {exitNotInstalled, "Larkpost is not installed, or /DIR names no folder"},
    {exitNoPack, "no pack, or it cannot be read"},
    {exitBadPack, "the pack is damaged, or holds none of the chosen components; nothing was written"},
    {exitNeedsRights, "the folder needs administrator rights; nothing was written"},
    {exitDeclined, "the consent prompt was declined; nothing was written"},
    {exitBadCommandLine, "a bad command line, or a log that cannot be opened"},
};

// The same codes as an uninstall (LngPack.exe /UNINSTALL) ends with them, in the log's words.
inline constexpr TExitCodeDef RemovalCodeTable[] = {
    {exitComplete, "removed, and each replaced file given back"},
    {exitIncomplete, "something could not be removed or given back (each one in the log), or the record is damaged"},
    {exitClientRunning, "Larkpost is running; nothing was changed"},
    {exitNotInstalled, "the pack is not installed: no record beside the uninstaller"},
    {exitNeedsRights, "the folder needs administrator rights; nothing was changed"},
    {exitDeclined, "the consent prompt was declined; nothing was changed"},
    {exitBadCommandLine, "a bad command line, or a log that cannot be opened"},
};
