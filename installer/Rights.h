#pragma once
// Rights on demand. The run finds out whether this process may write where the chosen rows go;
// where the client's folder needs administrator rights that it does not have, it starts this
// installer again elevated, as the worker (Worker.h), and waits for its outcome. Everything else
// stays in the process the user started: the window, the user's registry, the client's start.
#include <windows.h>
#include <shellapi.h>

#include <functional>
#include <span>
#include <string>

#include "installer/Worker.h"

enum class TFolderAccess {
  Writable,  // every folder took a new file
  Denied,    // a folder refused it for access (ERROR_ACCESS_DENIED)
  Refused    // a folder refused it for another reason only: a read-only medium, a bad name, ...
};

// Creates the folders that Rows (of the component table) go to below Dir, as the run does, and
// tries in each to create a new file of a name only this program makes, never through a link,
// gone again when its handle closes. Nothing else is written.
TFolderAccess ProbeFolders(const std::string& Dir, std::span<const int> Rows);
// The same probe of one folder that exists, which it never makes: a missing one is Refused.
TFolderAccess ProbeExistingFolder(const std::string& Folder);

// True when this process runs with the full token of an administrator. A limited token (an
// administrator's under UAC) and a standard user's are not: asked for, Windows gives the rights.
bool RunsElevated();

struct TWorkerStart {
  DWORD Error;     // ERROR_SUCCESS once the worker ran; ERROR_CANCELLED: the user declined
  DWORD ExitCode;  // the worker's, once it ran
};

// Starts the worker for Command through the shell, elevated ("runas": Windows asks the user),
// lets it take the foreground, and waits for its end. Owner (the window, or null) is disabled
// meanwhile, and its messages are handled, so that it repaints.
TWorkerStart StartWorker(const TWorkerCommand& Command, HWND Owner);

// What the worker's start asks of the system, put in place by tests of what Wine cannot show: it
// runs every process elevated, and starts "runas" without asking. An empty member asks the system.
struct TRightsSeam {
  std::function<bool()> Elevated;
  std::function<BOOL(SHELLEXECUTEINFOW&)> Execute;
};
// Sets the seam; returns the previous one.
TRightsSeam SetRightsSeam(TRightsSeam Seam);
