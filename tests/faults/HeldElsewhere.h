#pragma once
// A file held open by another process, faults-holdfile beside the running test.
#include <windows.h>

#include <string>

// Another process that keeps a file open for reading and writing, sharing what Share names
// (r, w, d: read, write, delete), by default nothing.
class HeldElsewhere {
public:
  explicit HeldElsewhere(const std::string& Path, const std::string& Share = "") {
    static int Counter = 0;
    std::string Tag = "flt-hold-";
    Tag += std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++Counter);
    Ready = CreateEventA(nullptr, TRUE, FALSE, (Tag + "-ready").c_str());
    Release = CreateEventA(nullptr, TRUE, FALSE, (Tag + "-release").c_str());
    char Self[MAX_PATH];
    const std::string Test(Self, GetModuleFileNameA(nullptr, Self, MAX_PATH));
    // Built by appending: GCC 12 warns falsely (-Wrestrict) on a literal + string chain here.
    std::string Command = "\"";
    Command += Test.substr(0, Test.find_last_of('\\') + 1);
    Command += "faults-holdfile.exe\" \"" + Path + "\" " + Tag + "-ready " + Tag + "-release " + Share;
    STARTUPINFOA Start{};
    Start.cb = sizeof Start;
    PROCESS_INFORMATION Info{};
    if (!CreateProcessA(nullptr, Command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Start, &Info))
      return;
    Process = Info.hProcess;
    CloseHandle(Info.hThread);
    HANDLE Either[] = {Ready, Process};
    Holding = WaitForMultipleObjects(2, Either, FALSE, 30000) == WAIT_OBJECT_0;
  }
  ~HeldElsewhere() {
    SetEvent(Release);
    if (Process && WaitForSingleObject(Process, 30000) != WAIT_OBJECT_0) TerminateProcess(Process, 1);
    if (Process) CloseHandle(Process);
    CloseHandle(Ready);
    CloseHandle(Release);
  }
  HeldElsewhere(const HeldElsewhere&) = delete;
  HeldElsewhere& operator=(const HeldElsewhere&) = delete;

  bool Holding = false;

private:
  HANDLE Ready, Release, Process = nullptr;
};
