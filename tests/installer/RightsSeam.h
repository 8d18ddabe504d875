#pragma once
// The seam where the installer starts its worker (installer/Rights.h), put in place for a test of
// what Wine cannot show: a process that is not elevated, the consent prompt, a declined prompt, a
// start that fails, the worker's outcome, and whether the process started runs this program. A Speller folder of the client's folder "Mail\" that no
// process may write stands for a folder that needs administrator rights.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/Unix.h"
#include "installer/Rights.h"
#include "installer/WindowTest.h"

// What the shell was asked for, and the window's state then.
struct TShellCall {
  std::wstring Verb, File, Parameters;
  ULONG Mask;
  HWND Owner;
  bool OwnerEnabled;
};

class RightsSeamTest : public WindowTest {
protected:
  void SetUp() override {
    WindowTest::SetUp();
    CreateDirectoryA((Dir / "Mail").c_str(), nullptr);
    CreateDirectoryA((Dir / "Mail\\Speller").c_str(), nullptr);
    Locked = std::make_unique<LockedFolder>(Mail + "Speller\\");
    if (!*Locked) GTEST_SKIP() << Locked->Why();
    Previous = SetRightsSeam({[this] { return Elevated; },
                              [this](SHELLEXECUTEINFOW& Info) {
                                Calls.push_back({Info.lpVerb, Info.lpFile, Info.lpParameters, Info.fMask, Info.hwnd,
                                                 IsWindowEnabled(Info.hwnd) != FALSE});
                                return Shell(Info);
                              },
                              [this](HANDLE) { return StartsThisProgram; }});
    Seamed = true;
  }
  void TearDown() override {
    if (Seamed) SetRightsSeam(Previous);
    Locked.reset();
    WindowTest::TearDown();
  }

  // A shell that refuses with Error (ERROR_CANCELLED: the user declined the prompt).
  static std::function<BOOL(SHELLEXECUTEINFOW&)> Refuses(DWORD Error) {
    return [Error](SHELLEXECUTEINFOW&) {
      SetLastError(Error);
      return FALSE;
    };
  }
  // A shell whose worker ends with Code.
  static std::function<BOOL(SHELLEXECUTEINFOW&)> WorkerEndsWith(DWORD Code) {
    return [Code](SHELLEXECUTEINFOW& Info) {
      std::wstring Line = L"cmd.exe /c exit " + std::to_wstring(Code);
      STARTUPINFOW Startup{};
      Startup.cb = sizeof Startup;
      PROCESS_INFORMATION Process{};
      if (!CreateProcessW(nullptr, Line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                          &Startup, &Process))
        return FALSE;
      CloseHandle(Process.hThread);
      Info.hProcess = Process.hProcess;
      return TRUE;
    };
  }

  // A shell whose worker leaves exactly Files in the Speller folder, which is unlocked while it
  // writes them, and then ends with Code.
  std::function<BOOL(SHELLEXECUTEINFOW&)> WorkerLeaves(DWORD Code, TMembers Files) {
    return [this, Code, Files](SHELLEXECUTEINFOW& Info) {
      const std::string Speller = Mail + "Speller\\";
      Locked.reset();
      for (const std::string& Name : ListFolder(Speller)) DeleteFileA((Speller + Name).c_str());
      for (const PackEntry& F : Files) WriteFileBytes(Speller + F.Name, F.Data);
      Locked = std::make_unique<LockedFolder>(Speller);
      return WorkerEndsWith(Code)(Info);
    };
  }

  const std::string Mail = Dir / "Mail\\";
  std::unique_ptr<LockedFolder> Locked;
  bool Elevated = false;
  // What the check of the process started says: a seamed worker runs another program than this.
  bool StartsThisProgram = true;
  std::function<BOOL(SHELLEXECUTEINFOW&)> Shell;
  std::vector<TShellCall> Calls;
  TRightsSeam Previous;
  bool Seamed = false;
};
