// pcktool's files on Windows: 8-bit names in the system's code page, the installer's own new
// files (platform/Files) to take a file's place, and the console's ways of ending a run.
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "pcktool/File.h"
#include "platform/Files.h"
#include "platform/SysUtils.h"

namespace fs = std::filesystem;
using namespace FileCalls;

namespace {

// The C library's calls take at most this many bytes at once.
constexpr int64_t MostAtOnce = 1 << 30;

// Set when the last named new file is gone after an interruption, for OnConsoleEnd.
HANDLE Released = nullptr;

// Lets go of a named new file; wakes OnConsoleEnd when that was the last one it waits for.
void Release() {
  if (Unguard() && Released) SetEvent(Released);
}

// The C library resets a handler before each call: it is set again first.
extern "C" void OnSignalAgain(int Signal) {
  std::signal(Signal, OnSignalAgain);
  OnSignal(Signal);
}

// Closing the console window, logging off and shutting down end the process as soon as this
// returns (and at the latest some five seconds after a close), on this thread of the system's:
// the run is told to stop and given that time to remove its named new files.
BOOL WINAPI OnConsoleEnd(DWORD Event) {
  if (Event != CTRL_CLOSE_EVENT && Event != CTRL_LOGOFF_EVENT && Event != CTRL_SHUTDOWN_EVENT) return FALSE;
  if (Interrupt(SIGTERM)) WaitForSingleObject(Released, 4000);
  return TRUE;
}

}  // namespace

namespace FileCalls {

int Open(const fs::path& Path, int Flags) {
  int Fd = -1;
  _wsopen_s(&Fd, Path.c_str(), Flags | _O_BINARY | _O_NOINHERIT, _SH_DENYNO, _S_IREAD | _S_IWRITE);
  return Fd;
}

int Close(int Fd) { return _close(Fd); }

int64_t Read(int Fd, void* Buffer, int64_t Count) {
  return _read(Fd, Buffer, static_cast<unsigned>(std::min(Count, MostAtOnce)));
}

int64_t ReadAt(int Fd, void* Buffer, int64_t Count, int64_t Offset) {
  return Seek(Fd, Offset, SEEK_SET) < 0 ? -1 : Read(Fd, Buffer, Count);
}

int64_t Write(int Fd, const void* Buffer, int64_t Count) {
  return _write(Fd, Buffer, static_cast<unsigned>(std::min(Count, MostAtOnce)));
}

int64_t Seek(int Fd, int64_t Offset, int Origin) { return _lseeki64(Fd, Offset, Origin); }

bool Stat(int Fd, int64_t& Size, bool& Regular) {
  struct _stat64 S;
  if (_fstat64(Fd, &S) != 0) return false;
  Size = S.st_size;
  Regular = (S.st_mode & _S_IFMT) == _S_IFREG;
  return true;
}

// Windows deletes it when its last handle closes, which it does however the process ends.
int OpenSpool(const fs::path& Dir) {
  fs::path Named;
  return CreateHidden(Dir, _O_TEMPORARY | _O_SHORT_LIVED, Named);
}

// A new folder's entry is the file system's journal's to keep, as a new file's move into place
// is (TNewFileHandle flushes the file, not its folder).
void FlushFolder(const fs::path&, const std::string&) {}

void BinaryMode(int Fd) { _setmode(Fd, _O_BINARY); }

}  // namespace FileCalls

// In the system's code page (CP_ACP), as the installer's file calls read 8-bit names; not
// through the C library, whose locale follows the user's regional format, which may differ.
fs::path PathOf(const std::string& Name) {
  if (Name.empty()) return {};
  const int Size = static_cast<int>(Name.size());
  std::wstring Wide(static_cast<size_t>(MultiByteToWideChar(CP_ACP, 0, Name.data(), Size, nullptr, 0)), L'\0');
  MultiByteToWideChar(CP_ACP, 0, Name.data(), Size, Wide.data(), static_cast<int>(Wide.size()));
  return fs::path(Wide);
}

fs::path ArgPath(const std::string& Name) { return fs::path(std::u8string(Name.begin(), Name.end())); }

// Back into the system's code page, as PathOf reads list lines and member names. A letter the
// code page lacks would be written as a look-alike or '?', which could match another member: the
// name is left in UTF-8 then, which matches none.
std::string MemberNameOf(const std::string& Arg) {
  const std::wstring Wide = ArgPath(Arg).native();
  if (Wide.empty()) return Arg;
  const int Size = static_cast<int>(Wide.size());
  BOOL Lossy = FALSE;
  std::string Bytes(static_cast<size_t>(WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, Wide.data(), Size,
                                                            nullptr, 0, nullptr, &Lossy)),
                    '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, Wide.data(), Size, Bytes.data(), static_cast<int>(Bytes.size()),
                      nullptr, &Lossy);
  return Lossy ? Arg : Bytes;
}

std::string Quoted(const fs::path& Path) {
  const std::u8string S = Path.u8string();
  return '\'' + std::string(S.begin(), S.end()) + '\'';
}

void CatchInterruptions() {
  // A caller that ignores Ctrl+C starts the process with it ignored in the console, which no
  // handler set here undoes.
  for (const int Signal : {SIGINT, SIGBREAK, SIGTERM}) std::signal(Signal, OnSignalAgain);
  // Called before the C library's handler, which gets the events this one passes on.
  Released = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (Released) SetConsoleCtrlHandler(OnConsoleEnd, TRUE);
}

int64_t TFile::CopyIn(TFile&, int64_t, int64_t) { return -1; }  // Windows has no such copy

// No file is flushed as it is written on Windows (WrittenBack_ stays -1): never called.
void TFile::StartWriteBack(int64_t) {}

void TFile::Flush() {
  if (!FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(Fd_)))) Fail("cannot write", EIO);
}

TReplacement::TReplacement(const fs::path& Target) : Target_(Target) {
  const std::string Shown = Quoted(Target);
  const std::u8string Path = Target.u8string();
  // Counted before the file exists, so that no signal ends the run between its making and its
  // counting.
  Guard();
  try {
    New_ = std::make_unique<TNewFileHandle>(std::string(Path.begin(), Path.end()));
    // The C library's descriptor closes its handle: it gets a second one to the same open file.
    if (New_->Handle() == INVALID_HANDLE_VALUE)
      throw TToolError("cannot write " + Shown + ": " + SysErrorMessage(New_->Error()));
    HANDLE Own;
    if (!DuplicateHandle(GetCurrentProcess(), New_->Handle(), GetCurrentProcess(), &Own, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
      throw TToolError("cannot write " + Shown + ": " + SysErrorMessage(GetLastError()));
    const int Fd = _open_osfhandle(reinterpret_cast<intptr_t>(Own), _O_BINARY);
    if (Fd < 0) {
      CloseHandle(Own);
      throw TToolError("cannot write " + Shown + ": " + std::strerror(errno));
    }
    File_.reset(new TFile(Fd, true, Shown));
  } catch (...) {
    New_.reset();
    Release();
    throw;
  }
}

TReplacement::~TReplacement() {
  File_.reset();
  New_.reset();  // removes the new file unless it was moved into place
  Release();
}

void TReplacement::Commit() {
  File_->Close();
  if (!New_->Flush() || !New_->MoveIntoPlace())
    throw TToolError("cannot write " + File_->Shown() + ": " + SysErrorMessage(New_->Error()));
}
