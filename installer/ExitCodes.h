#pragma once
// The installer's exit codes outside the window's own run, which always ends with 0. Each is one
// of Windows' system error codes, so that deployment tools, `net helpmsg` and a waiting installer
// read them alike; an elevated worker hands its outcome back by the same codes.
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
