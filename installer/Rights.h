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

#include "platform/Handle.h"

#include "installer/Log.h"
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

// True when this process's token is elevated: an administrator's full token, with UAC or
// without, the built-in Administrator's, SYSTEM's. A limited token (an administrator's under
// UAC) and a standard user's are not: asked for, Windows gives the rights.
bool RunsElevated();
// The same of Token (TOKEN_QUERY).
bool TokenElevated(HANDLE Token);

// The way an unattended worker's lines reach its caller's log, which the worker never opens
// itself: a pipe that this process makes under a random name, one instance, for local clients,
// and a random secret, both handed to the worker. Lines count only from the process started as
// the worker, after the secret; whatever gets to the pipe first otherwise is turned away, and
// the worker then cannot reach it.
class TWorkerChannel {
public:
  // The lines go to Log.
  explicit TWorkerChannel(TLog& Log) : Log(Log) {}
  ~TWorkerChannel();
  TWorkerChannel(const TWorkerChannel&) = delete;
  TWorkerChannel& operator=(const TWorkerChannel&) = delete;

  // Makes the pipe and the secret, and has Command hand them over; false when none can be made.
  bool Open(TWorkerCommand& Command);
  // Signalled when the pipe has something for Take.
  HANDLE Event() const { return Event_.get(); }
  // Takes what the worker (the process of id Worker) has sent so far, without waiting.
  void Take(DWORD Worker);
  // Once the worker has ended: the rest of what it sent; the pipe is closed.
  void Finish(DWORD Worker);
  // Another process than the worker came to the pipe, or one that did not know the secret.
  bool Refused() const { return Refused_; }

private:
  // Handles a connection or a read that has ended (Done bytes); false when the pipe is done.
  bool Completed(DWORD Worker, DWORD Done);
  void Close();

  TLog& Log;
  UniqueFile Pipe;
  UniqueKernelHandle Event_;
  OVERLAPPED Pending_{};
  bool Waiting = false;    // an operation is under way
  bool Connected = false;  // the worker is at the other end
  bool Proven = false;     // ... and has given the secret
  bool Refused_ = false;
  std::string Secret;
  std::string Received;
  char Chunk[4096];
};

struct TWorkerStart {
  DWORD Error;     // ERROR_SUCCESS once the worker ran; ERROR_CANCELLED: the user declined
  DWORD ExitCode;  // the worker's, once it ran
  bool Foreign = false;  // the process started ran another file than this program's: no outcome
};

// Starts the worker for Command through the shell, elevated ("runas": Windows asks the user),
// from this program's own file, held since the start, and with the folder as it holds in any
// logon session; lets it take the foreground, and waits for its end, meanwhile taking its lines
// through Channel (or none). Owner (the window, or null) is disabled meanwhile, and its messages
// are handled, so that it repaints. A process that does not run this program's file gives no
// outcome: Error is set, and Foreign.
TWorkerStart StartWorker(const TWorkerCommand& Command, HWND Owner, TWorkerChannel* Channel = nullptr);

// What the worker's start asks of the system, put in place by tests of what Wine cannot show: it
// runs every process elevated, and starts "runas" without asking; a seamed start runs another
// program. An empty member asks the system.
struct TRightsSeam {
  std::function<bool()> Elevated;
  std::function<BOOL(SHELLEXECUTEINFOW&)> Execute;
  std::function<bool(HANDLE Process)> RunsThisProgram{};
};
// Sets the seam; returns the previous one.
TRightsSeam SetRightsSeam(TRightsSeam Seam);
