/*
 * Maps a mode word onto the arguments of CreateFileW and does its reads, writes and seeks through
 * one Win32 handle, either opened here or adopted by its number. A failed call goes through Fail,
 * which keeps the system's code, to SetError, which words the message and then calls the handler,
 * raises or just records. A recorded error stops later reads and writes until it is cleared, as a
 * successful seek or truncation does.
 */
#include "fileio/Utils.h"

#include <cstdint>
#include <cstring>

#include "platform/Exceptions.h"
#include "platform/SysUtils.h"

// For example, omReadWriteAlways (35) gives read and write access, share mode 0 and OPEN_ALWAYS,
// while omReadShared (257) gives read access, FILE_SHARE_READ and OPEN_EXISTING.
TDosOpenParams DosOpenParams(TDosOpenMode Mode) {
  TDosOpenParams P{};
  if (Mode & omWrite) P.Access |= GENERIC_WRITE;
  if ((Mode & omRead) || !(Mode & omWrite)) P.Access |= GENERIC_READ;

  // A writer that does not share writing keeps readers out too, unless it names omShareRead.
  if ((Mode & omWrite) && !(Mode & (omDenyRead | omShareWrite))) Mode |= omDenyRead;
  if (!(Mode & omDenyRead) || (Mode & omShareRead)) P.ShareMode |= FILE_SHARE_READ;
  if (Mode & omShareWrite) P.ShareMode |= FILE_SHARE_WRITE;

  // omCreate already empties the file (or insists on a new one), so omTruncate adds
  // nothing to it; TRUNCATE_EXISTING would refuse the missing file that omCreate makes.
  if (Mode & omCreate)
    P.Disposition = (Mode & omCreateNew) ? CREATE_NEW : CREATE_ALWAYS;
  else if (Mode & omTruncate)
    P.Disposition = TRUNCATE_EXISTING;
  else if (Mode & omOpenAlways)
    P.Disposition = OPEN_ALWAYS;
  else
    P.Disposition = OPEN_EXISTING;

  if (Mode & omRandomAccess)
    P.FlagsAndAttributes |= FILE_FLAG_RANDOM_ACCESS;
  else if (Mode & omSequential)
    P.FlagsAndAttributes |= FILE_FLAG_SEQUENTIAL_SCAN;
  if (Mode & omDeleteOnClose) P.FlagsAndAttributes |= FILE_FLAG_DELETE_ON_CLOSE;
  // Windows ignores this attribute when another is given with it, so it can stay set.
  P.FlagsAndAttributes |= FILE_ATTRIBUTE_NORMAL;
  if (Mode & omArchive) P.FlagsAndAttributes |= FILE_ATTRIBUTE_ARCHIVE;
  if (Mode & omHidden) P.FlagsAndAttributes |= FILE_ATTRIBUTE_HIDDEN;
  if (Mode & omReadOnly) P.FlagsAndAttributes |= FILE_ATTRIBUTE_READONLY;
  if (Mode & omSystem) P.FlagsAndAttributes |= FILE_ATTRIBUTE_SYSTEM;
  return P;
}

static int HexDigit(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

// Value is written only on success. Blanks are skipped in front alone; one after the digits fails
// the parse.
bool ParseHandleNumber(const std::string& Text, int64_t& Value) {
  size_t I = 0;
  while (I < Text.size() && Text[I] == ' ') ++I;
  bool Negative = false;
  if (I < Text.size() && (Text[I] == '+' || Text[I] == '-')) Negative = Text[I++] == '-';
  unsigned Base = 10;
  if (I < Text.size() && (Text[I] == '$' || Text[I] == 'x' || Text[I] == 'X')) {
    Base = 16;
    ++I;
  } else if (I + 1 < Text.size() && Text[I] == '0' && (Text[I + 1] == 'x' || Text[I + 1] == 'X')) {
    Base = 16;
    I += 2;
  }
  if (I == Text.size()) return false;
  uint64_t Acc = 0;
  for (; I < Text.size(); ++I) {
    const int D = HexDigit(Text[I]);
    if (D < 0 || static_cast<unsigned>(D) >= Base) return false;
    // Tested before multiplying, so that Acc never wraps: in base 16 an Acc of 0x0FFFFFFFFFFFFFFF
    // still takes a digit, 0x1000000000000000 does not.
    if (Acc > (UINT64_MAX - D) / Base) return false;
    Acc = Acc * Base + D;
  }
  // The negation wraps in unsigned arithmetic: 1 becomes 2^64 - 1, which the cast turns into -1.
  Value = static_cast<int64_t>(Negative ? 0 - Acc : Acc);
  return true;
}

TDosStream::TDosStream(const std::string& AFileName, TDosOpenMode Mode, bool ARaiseOnError)
    : RaiseOnError(ARaiseOnError), FileName(AFileName) {
  try {
    const TDosOpenParams P = DosOpenParams(Mode);
    ReadAccess = (P.Access & GENERIC_READ) != 0;
    // Only the low 32 bits of the number count, sign-extended to pointer size, so "-1" gives
    // INVALID_HANDLE_VALUE. Text that does not parse leaves Handle at that same value, and both
    // end as errOpen below.
    if (!FileName.empty() && FileName[0] == '\0') {
      int64_t Number;
      if (ParseHandleNumber(FileName.substr(1), Number))
        Handle = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(static_cast<int32_t>(Number)));
    } else {
      const std::wstring Path = FilePathW(FileName);
      Owned.reset(CreateFileW(Path.c_str(), P.Access, P.ShareMode, nullptr, P.Disposition, P.FlagsAndAttributes,
                              nullptr));
      Handle = Owned.get();
    }
    if (Handle == INVALID_HANDLE_VALUE) {
      Fail(errOpen);
    } else {
      SetError(errNone);
      if (Mode & omAppend) Seek(0, 2);
    }
  } catch (...) {
    // No destructor runs for an object whose constructor throws, so its flush is repeated here.
    Flush();
    throw;
  }
}

TDosStream::~TDosStream() { Flush(); }

// Call it straight after the failed system call, since another call in between may replace the
// code it reads.
void TDosStream::Fail(int32_t Code) {
  OSError = static_cast<int32_t>(GetLastError());
  SetError(Code);
}

void TDosStream::SetError(int32_t Code) {
  if (ErrorCode == errNone && Code == errNone) return;
  ErrorCode = Code;
  const char* Template;
  switch (Code) {
    case errOpen: Template = "Could not open file "; break;
    case errRead: Template = "An error occurred while reading file\r"; break;
    case errWrite: Template = "An error occurred while writing file\r"; break;
    case errPosition: Template = "Error of setting position in file\r"; break;
    default: ErrorMessage.clear(); return;
  }
  // Taken before the message is put together, which may itself change the last error.
  const DWORD Last = GetLastError();
  ErrorMessage = Template + FileName + "\r\n" + SysErrorMessage(Last);
  if (OnError)
    OnError(*this, ErrorMessage);
  else if (RaiseOnError)
    Abort();
}

// For a positive Count, 0 with ErrorCode still errNone means the end of the file.
int32_t TDosStream::Read(void* Buffer, int32_t Count) {
  if (ErrorCode != errNone || Count < 0) return 0;
  DWORD Done = 0;
  if (ReadFile(Handle, Buffer, static_cast<DWORD>(Count), &Done, nullptr))
    SetError(errNone);
  else
    Fail(errRead);
  return static_cast<int32_t>(Done);
}

// A short count is not an error here; WriteNewFile goes on from where such a write stopped.
int32_t TDosStream::Write(const void* Buffer, int32_t Count) {
  if (ErrorCode != errNone || Count < 0) return 0;
  DWORD Done = 0;
  if (WriteFile(Handle, Buffer, static_cast<DWORD>(Count), &Done, nullptr))
    SetError(errNone);
  else
    Fail(errWrite);
  return static_cast<int32_t>(Done);
}

// Unlike Read and Write, this runs even after an error. A failure returns -1, which is
// INVALID_SET_FILE_POINTER as a signed number.
int32_t TDosStream::Seek(int32_t Offset, uint16_t Origin) {
  const DWORD Result = SetFilePointer(Handle, Offset, nullptr, Origin);
  if (Result == INVALID_SET_FILE_POINTER)
    Fail(errPosition);
  else
    SetError(errNone);
  return static_cast<int32_t>(Result);
}

int32_t TDosStream::Position() {
  return static_cast<int32_t>(SetFilePointer(Handle, 0, nullptr, FILE_CURRENT));
}

int32_t TDosStream::Size() { return static_cast<int32_t>(GetFileSize(Handle, nullptr)); }

void TDosStream::SetPosition(int32_t Pos) { Seek(Pos, FILE_BEGIN); }

// Nothing is buffered here, and nothing is forced to the disk either: that takes FlushFileBuffers,
// as in TNewFile::WriteBehind.
void TDosStream::Flush() {}

void TDosStream::Truncate() {
  Flush();
  if (SetEndOfFile(Handle))
    SetError(errNone);
  else
    Fail(errPosition);
}

std::unique_ptr<TDosStream> StreamOverHandle(HANDLE Handle, TDosOpenMode Mode, const std::string& Name,
                                             DWORD OpenError) {
  // The stream adopts the handle (a name of code 0 and its number), and then names the file.
  auto File = std::make_unique<TDosStream>(std::string(1, '\0') + std::to_string(reinterpret_cast<intptr_t>(Handle)),
                                           Mode, false);
  File->FileName = Name;
  if (File->ErrorCode != TDosStream::errNone) {  // said again, now naming the file and the reason
    File->OSError = static_cast<int32_t>(OpenError);
    // SetError words its message from the last error, so OpenError is put back there first.
    SetLastError(OpenError);
    File->SetError(TDosStream::errOpen);
  }
  return File;
}
