#pragma once
// The unattended mode: the window's installation run without the window and without a box, for
// the tools that deploy the pack (winget, Intune, a script). They read its outcome from its exit
// code (ExitCodes.h) and, where asked for, from its log (Log.h).
#include <cstdint>
#include <string>

// True when the first parameter of CommandLine (UTF-8) is /SILENT, /VERYSILENT, /HELP, /? or
// /UNINSTALL, in any letter case, with "/" or "-".
bool SelectsUnattended(const std::string& CommandLine);

// Runs the mode that CommandLine selects and returns its exit code. Shows nothing, whatever
// happens, but the one box that /HELP and /? ask for; /UNINSTALL without /SILENT or /VERYSILENT
// after it is the uninstall's window door (Uninstall.h), boxes and all.
uint32_t RunUnattended(const std::string& CommandLine) noexcept;

// The worker that an unattended /SILENT run starts elevated (Worker.h, with /QUIET): the pack
// found and checked again, the rows installed as the run does, no box, its lines appended to
// the caller's log. Returns the exit code, which the caller hands on.
struct TWorkerCommand;
uint32_t RunQuietWorker(const TWorkerCommand& Command) noexcept;
