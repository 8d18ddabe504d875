#include "installer/Rights.h"

#include <ntsecapi.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "installer/Install.h"
#include "pack/Components.h"
#include "platform/Files.h"
#include "platform/Handle.h"
#include "platform/Processes.h"
#include "platform/SysUtils.h"

namespace {

// At namespace scope: a function's static would bring the runtime's locking of statics.
TRightsSeam TheSeam;

TRightsSeam& Seam() { return TheSeam; }

// The probe's file: CREATE_NEW never opens what stands at the name, a link included, and the
// system removes the file with its last handle, also when the process is killed. Another
// process's probe may hold the name: the next one is tried.
DWORD ProbeFolder(const std::string& Folder) {
  DWORD Error = ERROR_FILE_EXISTS;
  for (int Choice = 0; Choice < 10 && (Error == ERROR_FILE_EXISTS || Error == ERROR_ALREADY_EXISTS); ++Choice) {
    const UniqueFile Probe(CreateFileW(FilePathW(NewFilePath(Folder + "LngPack-probe", Choice)).c_str(),
                                       GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                       FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                                       nullptr));
    Error = Probe ? ERROR_SUCCESS : GetLastError();
  }
  return Error;
}

// Waits for Process while handling the thread's messages and taking what Channel (or none) has.
// A quit message that comes meanwhile is posted again once the wait is over. Messages already in
// the queue count too, also those that a look at the queue before the wait has seen (a repaint
// of the window, say).
void WaitHandlingMessages(HANDLE Process, TWorkerChannel* Channel) {
  bool Quit = false;
  WPARAM QuitCode = 0;
  const HANDLE Handles[] = {Process, Channel ? Channel->Event() : nullptr};
  const DWORD Count = Channel ? 2 : 1;
  for (;;) {
    const DWORD Woken = MsgWaitForMultipleObjectsEx(Count, Handles, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (Woken == WAIT_OBJECT_0 || Woken == WAIT_FAILED) break;
    if (Woken == WAIT_OBJECT_0 + 1 && Count == 2) {
      Channel->Take(GetProcessId(Process));
      continue;
    }
    MSG Msg;
    while (PeekMessageW(&Msg, nullptr, 0, 0, PM_REMOVE)) {
      if (Msg.message == WM_QUIT) {
        Quit = true;
        QuitCode = Msg.wParam;
        continue;
      }
      TranslateMessage(&Msg);
      DispatchMessageW(&Msg);
    }
  }
  if (Quit) PostQuitMessage(static_cast<int>(QuitCode));
}

// Random bytes as hexadecimal digits, for the channel's name and secret.
std::string RandomHex() {
  unsigned char Bytes[16];
  if (!RtlGenRandom(Bytes, sizeof Bytes)) return {};
  std::string Hex;
  for (const unsigned char B : Bytes) {
    Hex += "0123456789abcdef"[B >> 4];
    Hex += "0123456789abcdef"[B & 15];
  }
  return Hex;
}

// The folder as the worker is to find it, whatever logon session it runs in: its final path, full,
// ending in a backslash. A folder that cannot be opened goes as its full path.
std::string HandedFolder(const std::string& Dir) {
  std::string Path = FinalFolderPath(Dir);
  if (Path.empty()) Path = ExpandFileName(Dir);
  // None at all goes as a lone backslash, which the worker refuses.
  if (!Path.ends_with('\\')) Path += '\\';
  return Path;
}

}  // namespace

TFolderAccess ProbeFolders(const std::string& Dir, std::span<const int> Rows) {
  std::vector<const char*> Tried;  // each folder once
  TFolderAccess Access = TFolderAccess::Writable;
  for (const int Row : Rows) {
    const TComponentDef& Def = ComponentTable[Row];
    if (std::find_if(Tried.begin(), Tried.end(), [&](const char* S) { return !lstrcmpA(S, Def.SubDir); }) !=
        Tried.end())
      continue;
    Tried.push_back(Def.SubDir);
    std::string Folder;
    bool Made = false, MadeTop = false;
    const bool CreationRefused = MakeRowFolder(Dir, Def, Folder, &Made, &MadeTop);
    const DWORD Error = ProbeFolder(Folder);
    // The run makes them again, and so records them as its own, for an uninstall to remove. The
    // client's folder goes only when empty: whatever came into it meanwhile is not the probe's.
    if (Made) RemoveDirectoryW(FilePathW(Folder.substr(0, Folder.size() - 1)).c_str());
    if (MadeTop) RemoveDirectoryW(FilePathW(Dir).c_str());
    // A folder that could not be made for access refuses the probe as missing.
    if (Error == ERROR_ACCESS_DENIED ||
        (CreationRefused && (Error == ERROR_PATH_NOT_FOUND || Error == ERROR_FILE_NOT_FOUND)))
      return TFolderAccess::Denied;
    if (Error != ERROR_SUCCESS) Access = TFolderAccess::Refused;
  }
  return Access;
}

TFolderAccess ProbeExistingFolder(const std::string& Folder) {
  const DWORD Error = ProbeFolder(Folder);
  return Error == ERROR_SUCCESS         ? TFolderAccess::Writable
         : Error == ERROR_ACCESS_DENIED ? TFolderAccess::Denied
                                        : TFolderAccess::Refused;
}

bool TokenElevated(HANDLE Token) {
  TOKEN_ELEVATION Elevation{};
  DWORD Size = 0;
  return GetTokenInformation(Token, TokenElevation, &Elevation, sizeof Elevation, &Size) &&
         Elevation.TokenIsElevated;
}

bool RunsElevated() {
  if (Seam().Elevated) return Seam().Elevated();
  HANDLE Token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &Token)) return false;
  const UniqueKernelHandle Owner(Token);
  return TokenElevated(Token);
}

TWorkerChannel::~TWorkerChannel() { Close(); }

bool TWorkerChannel::Open(TWorkerCommand& Command) {
  const std::string Id = RandomHex();
  Secret = RandomHex();
  Event_.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (Id.empty() || Secret.empty() || !Event_) return false;
  // One instance, made new: a pipe of that name made before by another program is not joined.
  Pipe.reset(CreateNamedPipeW(WorkerPipeName(Id).c_str(),
                              PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                              PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0,
                              sizeof Chunk, 0, nullptr));
  if (!Pipe) return false;
  Command.Pipe = Id;
  Command.Secret = Secret;
  Take(0);  // starts waiting for the worker
  return true;
}

void TWorkerChannel::Take(DWORD Worker) {
  while (Pipe) {
    DWORD Done = 0;
    if (Waiting) {
      if (!GetOverlappedResult(Pipe.get(), &Pending_, &Done, FALSE)) {
        const DWORD Error = GetLastError();
        if (Error == ERROR_IO_INCOMPLETE) return;
        Waiting = false;
        if (Connected || Error != ERROR_PIPE_CONNECTED) {
          Close();
          return;
        }
      }
      Waiting = false;
      if (!Completed(Worker, Done)) return;
      continue;
    }
    ResetEvent(Event_.get());
    Pending_ = OVERLAPPED{};
    Pending_.hEvent = Event_.get();
    const BOOL Now = Connected ? ReadFile(Pipe.get(), Chunk, sizeof Chunk, nullptr, &Pending_)
                               : ConnectNamedPipe(Pipe.get(), &Pending_);
    const DWORD Error = Now ? ERROR_SUCCESS : GetLastError();
    if (Error == ERROR_SUCCESS || Error == ERROR_IO_PENDING) {
      Waiting = true;  // its result is read above, at once or once it comes
      if (Error == ERROR_IO_PENDING) return;
    } else if (!Connected && Error == ERROR_PIPE_CONNECTED) {
      if (!Completed(Worker, 0)) return;
    } else {
      Close();
      return;
    }
  }
}

bool TWorkerChannel::Completed(DWORD Worker, DWORD Done) {
  if (!Connected) {
    // The process at the other end is the one started (Wine names none: 0), its secret to come.
    ULONG Client = 0;
    if (!Worker || !GetNamedPipeClientProcessId(Pipe.get(), &Client) || (Client != Worker && Client != 0)) {
      Refused_ = true;
      Close();
      return false;
    }
    Connected = true;
    return true;
  }
  Received.append(Chunk, Done);
  if (!Proven) {
    const std::string Proof = Secret + "\r\n";
    if (Received.size() < Proof.size()) return true;
    if (Received.compare(0, Proof.size(), Proof) != 0) {
      Refused_ = true;
      Close();
      return false;
    }
    Proven = true;
    Received.erase(0, Proof.size());
  }
  for (size_t End; (End = Received.find("\r\n")) != std::string::npos; Received.erase(0, End + 2))
    Log.Line(Received.substr(0, End));
  return true;
}

void TWorkerChannel::Finish(DWORD Worker) {
  // The worker has ended: what it wrote waits in the pipe, and each read ends at once. One that
  // never came to the pipe leaves the connection waiting, which is called off.
  Take(Worker);
  while (Pipe && Connected && Waiting && WaitForSingleObject(Event_.get(), 5000) == WAIT_OBJECT_0) Take(Worker);
  if (Proven && !Received.empty()) Log.Line(Received);
  Close();
}

void TWorkerChannel::Close() {
  if (Pipe && Waiting) {
    CancelIoEx(Pipe.get(), &Pending_);
    DWORD Done = 0;
    GetOverlappedResult(Pipe.get(), &Pending_, &Done, TRUE);
  }
  Waiting = false;
  Pipe.reset();
  // The event stays as the last completion left it: set, it would wake the caller's wait at once,
  // again and again, until the worker ends.
  ResetEvent(Event_.get());
}

TWorkerStart StartWorker(const TWorkerCommand& Command, HWND Owner, TWorkerChannel* Channel) {
  // The worker is this program's own file, held since the start: nothing else can be at its name.
  if (!HoldOwnImage()) return {GetLastError() ? GetLastError() : ERROR_ACCESS_DENIED, 0};
  const std::wstring File = ShellPathW(OwnImagePath());
  TWorkerCommand Handed = Command;
  Handed.Dir = HandedFolder(Command.Dir);
  const std::wstring Parameters = Widen(WorkerParameters(Handed));
  SHELLEXECUTEINFOW Info{};
  Info.cbSize = sizeof Info;
  // A start that fails is told once, by the caller (its box, or the log): the shell's own error
  // box would come before it, and in the unattended mode would wait for nobody. The file is this
  // program, checked once the process has run; a zone check would put a second warning (or, with
  // no box allowed, a refusal) before the consent prompt.
  Info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOZONECHECKS;
  Info.hwnd = Owner;
  Info.lpVerb = L"runas";
  Info.lpFile = File.c_str();
  Info.lpParameters = Parameters.c_str();
  Info.nShow = SW_SHOWNORMAL;

  if (Owner) EnableWindow(Owner, FALSE);
  TWorkerStart Result{ERROR_SUCCESS, 0};
  const BOOL Started = Seam().Execute ? Seam().Execute(Info) : ShellExecuteExW(&Info);
  const UniqueKernelHandle Process(Started ? Info.hProcess : nullptr);
  if (!Started) {
    const DWORD Error = GetLastError();
    Result.Error = Error ? Error : ERROR_GEN_FAILURE;
  } else if (!Process) {
    Result.Error = ERROR_INVALID_HANDLE;  // started by other means than a process: no outcome
  } else {
    const DWORD Id = GetProcessId(Process.get());
    // Which file it runs is asked as it starts: a process runs the one image all its life, and an
    // uninstall's worker moves that file out of the folder it removes before it ends.
    const bool Ours = Seam().RunsThisProgram ? Seam().RunsThisProgram(Process.get()) : RunsOwnImage(Process.get());
    AllowSetForegroundWindow(Id);
    WaitHandlingMessages(Process.get(), Channel);
    if (Channel) Channel->Finish(Id);
    if (!Ours) {
      Result.Error = ERROR_ACCESS_DENIED;
      Result.Foreign = true;
    } else if (!GetExitCodeProcess(Process.get(), &Result.ExitCode)) {
      Result.Error = GetLastError();
    }
  }
  if (Owner) EnableWindow(Owner, TRUE);
  return Result;
}

TRightsSeam SetRightsSeam(TRightsSeam S) { return std::exchange(Seam(), std::move(S)); }
