#include "fileio/NewFile.h"

#include <cstdint>

// The stream adopts the handle (a name of code 0 and its number), and then names the file.
static std::unique_ptr<TDosStream> StreamOver(const TNewFileHandle& New) {
  auto File = std::make_unique<TDosStream>(
      std::string(1, '\0') + std::to_string(reinterpret_cast<intptr_t>(New.Handle())), omWrite, false);
  File->FileName = New.Path();
  if (File->ErrorCode != TDosStream::errNone) {  // said again, now naming the file and the reason
    File->OSError = static_cast<int32_t>(New.Error());
    SetLastError(New.Error());
    File->SetError(TDosStream::errOpen);
  }
  return File;
}

TNewFile::TNewFile(const std::string& Target) : New(Target), File(StreamOver(New)) {}

bool TNewFile::Commit() {
  if (!File) return false;
  const bool Written = File->ErrorCode == TDosStream::errNone && New.Flush();
  File.reset();
  if (Written && New.MoveIntoPlace()) return true;
  New.Discard();
  return false;
}

void TNewFile::Discard() {
  File.reset();
  New.Discard();
}
