#pragma once
// The worker: the installation run without a window, of the rows and into the folder that the
// window hands it, started elevated when the client's folder needs administrator rights
// (Rights.h). It installs and reports the outcome by its exit code (ExitCodes.h); the window's
// process keeps everything else: the registry, the boxes before and after, the client's start.
//
//   LngPack.exe /WORKER "FOLDER" ROWS [/QUIET] ["/LOG=FILE"]
//   LngPack.exe /WORKER "FOLDER" /UNINSTALL [/QUIET] ["/LOG=FILE"]
//
// FOLDER is the client's folder as the window shows it; ROWS the chosen rows of the component
// table, as their numbers from 0, comma-separated. The unattended mode's worker is /QUIET: it
// shows no box, and where its caller keeps a log, it appends its own lines to FILE. With
// /UNINSTALL in the place of the rows, it removes what the record in FOLDER's record folder names
// (Uninstall.h), and nothing else.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct TWorkerCommand {
  std::string Dir;        // an existing folder
  std::vector<int> Rows;  // rows of the component table, each once
  bool Quiet = false;     // no box: for the unattended mode
  std::string Log;        // the unattended mode's log, to append to; empty: none
  bool Uninstall = false; // the removal of what FOLDER's record names, in the place of Rows
};

// True when the first parameter of CommandLine, letters a to z upper-cased, is "/WORKER".
bool SelectsWorker(const char* CommandLine);

// The worker's command line (UTF-8, the program first) read strictly: "/WORKER", an existing
// folder, a list of rows in range, then /QUIET and /LOG=FILE each at most once, nothing else.
// None for anything else.
std::optional<TWorkerCommand> ParseWorkerCommand(const std::string& CommandLine);

// The parameters (after the program) that ParseWorkerCommand reads back as Command.
std::string WorkerParameters(const TWorkerCommand& Command);

// The worker mode of this process: its command line checked, the pack opened as the start-up
// does, the rows installed with the window's error boxes. Returns the exit code.
uint32_t RunWorker();
