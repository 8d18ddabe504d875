/*
 * Reaches Unix programs and paths through functions that Wine exports from its own ntdll and
 * kernel32, looked up by name at run time. Where the lookup finds nothing, the helpers report
 * false or an empty string, and LockedFolder stays unlocked with a reason in Why_.
 */
#include "common/Unix.h"

#include <windows.h>

#include "common/Wide.h"

namespace {

// What Wine's ntdll and kernel32 offer to reach the Unix side; null on Windows.
using TUnixSpawn = LONG(WINAPI*)(char* const* Argv, int Wait);
using TUnixName = char*(CDECL*)(const wchar_t* Path);

TUnixSpawn UnixSpawn() {
  return reinterpret_cast<TUnixSpawn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll"), "__wine_unix_spawnvp")));
}

}  // namespace

bool HasUnixSide() { return UnixSpawn() != nullptr; }

std::string UnixName(const std::string& Path) {
  const auto Name = reinterpret_cast<TUnixName>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
  // The returned buffer belongs to the caller and comes from the process heap, so it is copied
  // before HeapFree releases it.
  char* Unix = Name ? Name(Wide(Path).c_str()) : nullptr;
  if (!Unix) return {};
  std::string S = Unix;
  HeapFree(GetProcessHeap(), 0, Unix);
  return S;
}

// Argv only points into Args, which stays alive because the call waits for the program to end. The
// list must end with a null pointer, and only exit status 0 counts as success.
bool RunUnix(std::vector<std::string> Args) {
  const TUnixSpawn Spawn = UnixSpawn();
  if (!Spawn) return false;
  std::vector<char*> Argv;
  for (std::string& A : Args) Argv.push_back(A.data());
  Argv.push_back(nullptr);
  return Spawn(Argv.data(), 1) == 0;
}

LockedFolder::LockedFolder(const std::string& Folder) : Unix_(UnixName(Folder)) {
  if (!HasUnixSide()) {
    Why_ = "no Unix side to lock a folder with (not under Wine)";
    return;
  }
  if (Unix_.empty() || !RunUnix({"/usr/bin/chattr", "+i", Unix_})) {
    Why_ = "chattr +i was refused (not root, or a file system without the flag)";
    return;
  }
  // Set before the probe, since Lift does nothing while Locked_ is false and a failed probe must
  // still be undone.
  Locked_ = true;
  // The flag must refuse what the test relies on: a new file.
  std::string Probe = Folder;
  if (Probe.back() != '\\') Probe += '\\';
  Probe += "locked-probe";
  const HANDLE File = CreateFileW(FsPath(Probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  // Read before CloseHandle or Lift can overwrite it.
  const DWORD Error = GetLastError();
  if (File != INVALID_HANDLE_VALUE || Error != ERROR_ACCESS_DENIED) {
    if (File != INVALID_HANDLE_VALUE) CloseHandle(File);
    Lift();
    Why_ = "an immutable folder does not refuse a new file with ERROR_ACCESS_DENIED here (error " +
           std::to_string(Error) + ")";
  }
}

// If chattr fails, Locked_ stays true and the destructor tries again; after a success further
// calls do nothing.
void LockedFolder::Lift() {
  if (Locked_ && RunUnix({"/usr/bin/chattr", "-i", Unix_})) Locked_ = false;
}
