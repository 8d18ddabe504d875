#include "fileio/NewFile.h"

#include "platform/Files.h"
#include "platform/SysUtils.h"

std::string NewFilePath(const std::string& Target) {
  // An ending of no known kind: a wildcard such as *.LNG does not find it, not even through
  // its short 8.3 name.
  return Target + ".~LngPack";
}

TNewFile::TNewFile(const std::string& ATarget)
    : Target(ATarget),
      File(std::make_unique<TDosStream>(NewFilePath(ATarget), omWriteNew, false)),
      Opened(File->ErrorCode == TDosStream::errNone) {}

bool TNewFile::Commit() {
  if (!File) return false;
  if (File->ErrorCode != TDosStream::errNone || !FlushFileBuffers(File->Handle)) {
    Discard();
    return false;
  }
  const std::string Path = File->FileName;
  File.reset();
  if (MoveIntoPlace(Path, Target)) return true;
  DeleteFileW(FilePathW(Path).c_str());
  return false;
}

void TNewFile::Discard() {
  if (!File) return;
  const std::string Path = File->FileName;
  File.reset();
  if (Opened) DeleteFileW(FilePathW(Path).c_str());
}
