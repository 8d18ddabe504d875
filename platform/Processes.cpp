#include "platform/Processes.h"

#include <tlhelp32.h>

#include "platform/Files.h"
#include "platform/Handle.h"
#include "platform/SysUtils.h"

namespace {

UniqueFile& Held() {
  static UniqueFile File;
  return File;
}

// The path of the file that Process runs; empty when the system does not say.
std::wstring ImagePathOf(HANDLE Process) {
  std::wstring Path(32768, L'\0');
  DWORD Size = static_cast<DWORD>(Path.size());
  if (!QueryFullProcessImageNameW(Process, 0, Path.data(), &Size)) return {};
  Path.resize(Size);
  return Path;
}

// The image is opened only when its name is Path's: a process elsewhere (on a share of a user's
// choosing, say, or a stalled one) is not touched by a check that may run as SYSTEM.
bool RunsFile(HANDLE Process, const std::string& Path, const TFileId& File) {
  const std::wstring Image = ImagePathOf(Process);
  const std::wstring Wanted = Widen(Path);
  TFileId Id;
  return !Image.empty() && Image.rfind(L"\\\\", 0) != 0 &&
         CompareStringOrdinal(Image.c_str(), -1, Wanted.c_str(), -1, TRUE) == CSTR_EQUAL &&
         FileIdOf(Path, Id) && Id == File;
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
  return Held() && FileIdOf(Held().get(), Own) && RunsFile(Process, OwnImagePath(), Own);
}

std::string PlainFinalPath(HANDLE File) {
  const std::wstring Final = FinalPath(File);
  if (Final.rfind(L"\\\\?\\UNC\\", 0) == 0) return Narrow(L"\\\\" + Final.substr(8));
  if (Final.rfind(L"\\\\?\\", 0) == 0) return Narrow(Final.substr(4));
  return Narrow(Final);
}

bool ProgramRuns(const std::string& Exe) {
  TFileId Id;
  // The name that the system gives a running image: the final one, as the file's own handle says.
  const UniqueFile Own(CreateFileW(FilePathW(Exe).c_str(), FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                                   nullptr));
  if (!Own || !FileIdOf(Own.get(), Id)) return false;
  const std::string Final = PlainFinalPath(Own.get());
  const UniqueFile Snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  PROCESSENTRY32W Entry{};
  Entry.dwSize = sizeof Entry;
  for (BOOL More = Snapshot && Process32FirstW(Snapshot.get(), &Entry); More;
       More = Process32NextW(Snapshot.get(), &Entry)) {
    const UniqueKernelHandle Process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, Entry.th32ProcessID));
    if (Process && RunsFile(Process.get(), Final, Id)) return true;
  }
  // The system refuses to write a file that a process runs, whoever's process it is.
  const UniqueFile Writing(CreateFileW(FilePathW(Exe).c_str(), GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                       OPEN_EXISTING, 0, nullptr));
  return !Writing && GetLastError() == ERROR_SHARING_VIOLATION;
}
