#include "installer/Rights.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "installer/Install.h"
#include "pack/Components.h"
#include "platform/Files.h"
#include "platform/Handle.h"
#include "platform/SysUtils.h"

namespace {

TRightsSeam& Seam() {
  static TRightsSeam S;
  return S;
}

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

// Waits for Process while handling the thread's messages. A quit message that comes meanwhile
// is posted again once the wait is over. Messages already in the queue count too, also those
// that a look at the queue before the wait has seen (a repaint of the window, say).
void WaitHandlingMessages(HANDLE Process) {
  bool Quit = false;
  WPARAM QuitCode = 0;
  for (;;) {
    const DWORD Woken = MsgWaitForMultipleObjectsEx(1, &Process, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (Woken == WAIT_OBJECT_0 || Woken == WAIT_FAILED) break;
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
    bool Made = false;
    const bool CreationRefused = MakeRowFolder(Dir, Def, Folder, &Made);
    const DWORD Error = ProbeFolder(Folder);
    // The run makes it again, and so records it as its own, for an uninstall to remove.
    if (Made) RemoveDirectoryW(FilePathW(Folder.substr(0, Folder.size() - 1)).c_str());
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

bool RunsElevated() {
  if (Seam().Elevated) return Seam().Elevated();
  HANDLE Token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &Token)) return false;
  const UniqueKernelHandle Owner(Token);
  TOKEN_ELEVATION_TYPE Type = TokenElevationTypeDefault;
  DWORD Size = 0;
  return GetTokenInformation(Token, TokenElevationType, &Type, sizeof Type, &Size) && Type == TokenElevationTypeFull;
}

TWorkerStart StartWorker(const TWorkerCommand& Command, HWND Owner) {
  const std::wstring File = ShellPathW(InstallerPath());
  const std::wstring Parameters = Widen(WorkerParameters(Command));
  // A folder given relative to the current one means the same folder to the worker.
  std::wstring Current(GetCurrentDirectoryW(0, nullptr), L'\0');
  Current.resize(GetCurrentDirectoryW(static_cast<DWORD>(Current.size()), Current.data()));
  SHELLEXECUTEINFOW Info{};
  Info.cbSize = sizeof Info;
  // A start that fails is told once, by the caller (its box, or the log): the shell's own error
  // box would come before it, and in the unattended mode would wait for nobody.
  Info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  Info.hwnd = Owner;
  Info.lpVerb = L"runas";
  Info.lpFile = File.c_str();
  Info.lpParameters = Parameters.c_str();
  Info.lpDirectory = Current.empty() ? nullptr : Current.c_str();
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
    AllowSetForegroundWindow(GetProcessId(Process.get()));
    WaitHandlingMessages(Process.get());
    if (!GetExitCodeProcess(Process.get(), &Result.ExitCode)) Result.Error = GetLastError();
  }
  if (Owner) EnableWindow(Owner, TRUE);
  return Result;
}

TRightsSeam SetRightsSeam(TRightsSeam S) { return std::exchange(Seam(), std::move(S)); }
