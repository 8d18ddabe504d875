#pragma once
// The worker: the installation run without a window, of the rows and into the folder that the
// window hands it, started elevated when the client's folder needs administrator rights
// (Rights.h). It installs and reports the outcome by its exit code (ExitCodes.h); the window's
// process keeps everything else: the registry, the boxes before and after, the client's start.
//
//   LngPack.exe /WORKER "FOLDER" ROWS [/QUIET] [/PIPE=ID.SECRET] [/LANG=CODE]
//   LngPack.exe /WORKER "FOLDER" /UNINSTALL [/QUIET] [/PIPE=ID.SECRET] [/LANG=CODE]
//
// FOLDER is the client's folder, in the one form that cannot mean two things: full, no "." or
// ".." level, ending in "\"; ROWS the chosen rows of the component table, as their numbers from
// 0, comma-separated. The unattended mode's worker is /QUIET: it shows no box, and where its
// caller keeps a log, its lines go there through the caller's pipe of that id, the secret first
// (Rights.h). The worker opens nothing else that it is named but the folder. /LANG= is the
// window's language, which the boxes of a worker that shows them speak; without it, English.
// With /UNINSTALL in the place of the rows, it removes what the record in FOLDER's record folder
// names (Uninstall.h), and nothing else.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "installer/Texts.h"

struct TWorkerCommand {
  std::string Dir;        // a folder in normal form
  std::vector<int> Rows;  // rows of the component table, each once
  bool Quiet = false;     // no box: for the unattended mode
  std::string Pipe{};     // the id of the caller's log channel; empty: none
  std::string Secret{};   // ... and the secret that the worker gives it first
  TLanguage Language = lgEnglish;  // of the boxes
  bool Uninstall = false;          // the removal of what FOLDER's record names, in the place of Rows
};

// True when the first parameter of CommandLine, letters a to z upper-cased, is "/WORKER".
bool SelectsWorker(const char* CommandLine);

// The worker's command line (UTF-8, the program first) read strictly: "/WORKER", a folder in
// normal form, a list of rows in range, then /QUIET, /PIPE=ID.SECRET and /LANG= with a language's code each at most once,
// nothing else. None for anything else. Whether the folder exists is not asked here.
std::optional<TWorkerCommand> ParseWorkerCommand(const std::string& CommandLine);

// The parameters (after the program) that ParseWorkerCommand reads back as Command.
std::string WorkerParameters(const TWorkerCommand& Command);

// The name of the log channel's pipe of Id.
std::wstring WorkerPipeName(const std::string& Id);

// True when the drive or the share of Dir (in normal form) is there for this process: a folder
// missing from one that is there was handed wrongly; one on a drive that is not there is out of
// this process's reach (a drive mapped in another logon session).
bool RootReachable(const std::string& Dir);

// The worker mode of this process: its own file held first, its command line checked, the pack
// opened as the start-up does, the rows installed with the window's error boxes. Returns the
// exit code.
uint32_t RunWorker();
