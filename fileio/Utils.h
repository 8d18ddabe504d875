#pragma once
// A stream over one Win32 file handle, without buffering: every Read and Write is one
// system call. Failures are recorded, not raised, unless the caller asks for it.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/Handle.h"
#include "platform/Stream.h"

using TDosOpenMode = uint32_t;
enum : TDosOpenMode {
  omRead = 0x1,
  omWrite = 0x2,
  omTruncate = 0x4,
  omAppend = 0x8,
  omCreate = 0x10,
  omOpenAlways = 0x20,
  omCreateNew = 0x40,
  omDenyRead = 0x80,
  omShareRead = 0x100,
  omShareWrite = 0x200,
  omRandomAccess = 0x400,
  omSequential = 0x800,
  omDeleteOnClose = 0x1000,
  omArchive = 0x4000,
  omHidden = 0x8000,
  omReadOnly = 0x10000,
  omSystem = 0x20000,
};

// The modes the program uses.
constexpr TDosOpenMode omReadShared = omRead | omShareRead;                  // 257
constexpr TDosOpenMode omReadWriteAlways = omRead | omWrite | omOpenAlways;  // 35
// A new file for writing alone, not shared; one that stands there already is emptied.
constexpr TDosOpenMode omWriteNew = omWrite | omCreate;  // 18

class TDosStream;
using TDosErrorEvent = std::function<void(TDosStream& Sender, const std::string& Msg)>;

// The parameters of CreateFileW that a mode word stands for.
struct TDosOpenParams {
  DWORD Access;
  DWORD ShareMode;
  DWORD Disposition;
  DWORD FlagsAndAttributes;
};
TDosOpenParams DosOpenParams(TDosOpenMode Mode);

class TDosStream : public TStream {
public:
  enum : int32_t { errNone = 0, errOpen = -1, errRead = -2, errWrite = -3, errPosition = -4 };

  // FileName is UTF-8 (see SysUtils.h), of any length. A FileName whose first character is
  // code 0 adopts the handle whose number follows.
  TDosStream(const std::string& FileName, TDosOpenMode Mode, bool RaiseOnError);
  ~TDosStream() override;

  int32_t Read(void* Buffer, int32_t Count) override;
  int32_t Write(const void* Buffer, int32_t Count) override;
  using TStream::Seek;
  int32_t Seek(int32_t Offset, uint16_t Origin) override;

  virtual int32_t Position();
  virtual int32_t Size();
  virtual void SetPosition(int32_t Pos);
  virtual void Flush();

  // Makes the current position the end of the file.
  void Truncate();
  void SetError(int32_t Code);

  TDosErrorEvent OnError;
  int32_t ErrorCode = errNone;
  bool RaiseOnError;
  bool ReadAccess = false;
  HANDLE Handle = INVALID_HANDLE_VALUE;
  std::string FileName;
  std::string ErrorMessage;
  int32_t OSError = 0;

private:
  void Fail(int32_t Code);
  UniqueFile Owned;  // empty for an adopted handle, which the stream never closes
};

// A stream over Handle, which it never closes, its messages naming Name. Where Handle is invalid,
// the stream has failed to open, for the reason OpenError.
std::unique_ptr<TDosStream> StreamOverHandle(HANDLE Handle, TDosOpenMode Mode, const std::string& Name,
                                             DWORD OpenError);

// The handle number after the leading code 0: blanks, a sign, then decimal digits or hex
// digits after "$", "x" or "0x". False when the text is not such a number.
bool ParseHandleNumber(const std::string& Text, int64_t& Value);
