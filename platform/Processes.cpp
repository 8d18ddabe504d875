#include "platform/Processes.h"

#include <tlhelp32.h>

#include "platform/Files.h"
#include "platform/Handle.h"
#include "platform/SysUtils.h"

namespace {

// At namespace scope: a function's static would bring the runtime's locking of statics.
UniqueFile HeldImage;

UniqueFile& Held() { return HeldImage; }

// The path of the file that Process runs; empty when the system does not say.
std::wstring ImagePathOf(HANDLE Process) {
  std::wstring Path(32768, L'\0');
  DWORD Size = static_cast<DWORD>(Path.size());
  if (!QueryFullProcessImageNameW(Process, 0, Path.data(), &Size)) return {};
  Path.resize(Size);
  return Path;
}

bool RunsFile(HANDLE Process, const TFileId& File) {
  const std::wstring Image = ImagePathOf(Process);
  TFileId Id;
  return !Image.empty() && FileIdOf(Narrow(Image), Id) && Id == File;
}

}  // namespace

bool HoldOwnImage(bool MayMove) {
  if (Held()) return true;
  const std::wstring Image = ImagePathOf(GetCurrentProcess());
  if (Image.empty()) return false;
  Held().reset(CreateFileW(FilePathW(Narrow(Image)).c_str(), GENERIC_READ,
                           FILE_SHARE_READ | (MayMove ? FILE_SHARE_DELETE : 0), nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr));
  return static_cast<bool>(Held());
}

std::string OwnImagePath() { return Held() ? PlainFinalPath(Held().get()) : std::string(); }

bool RunsOwnImage(HANDLE Process) {
  TFileId Own;
  return Held() && FileIdOf(Held().get(), Own) && RunsFile(Process, Own);
}

bool ProgramRuns(const std::string& Exe) {
  // By the image's name alone, which opens no other process's file: this check may run as SYSTEM,
  // and a program that a user started from a share of their choosing (or a stalled one) is not
  // to be reached by it. A client started by another name of its file is found below, and one
  // whose file is gone meanwhile runs all the same.
  const std::wstring Wanted = FilePathW(Exe);
  const UniqueFile Snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  PROCESSENTRY32W Entry{};
  Entry.dwSize = sizeof Entry;
  for (BOOL More = Snapshot && Process32FirstW(Snapshot.get(), &Entry); More;
       More = Process32NextW(Snapshot.get(), &Entry)) {
    const UniqueKernelHandle Process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, Entry.th32ProcessID));
    // One that cannot be opened has no name to give.
    if (CompareStringOrdinal(ImagePathOf(Process.get()).c_str(), -1, Wanted.c_str(), -1, TRUE) == CSTR_EQUAL)
      return true;
  }
  // The system refuses to write a file that a process runs, whoever's process it is.
  const UniqueFile Writing(CreateFileW(Wanted.c_str(), GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                       OPEN_EXISTING, 0, nullptr));
  return !Writing && GetLastError() == ERROR_SHARING_VIOLATION;
}
