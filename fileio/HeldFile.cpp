#include "fileio/HeldFile.h"

#include "platform/SysUtils.h"

THeldFile::THeldFile(const std::string& Path) : Path_(Path) {
  const TDosOpenParams P = DosOpenParams(omReadShared);
  File.reset(CreateFileW(FilePathW(Path).c_str(), P.Access, P.ShareMode, nullptr, P.Disposition,
                         P.FlagsAndAttributes, nullptr));
  Error_ = File ? ERROR_SUCCESS : GetLastError();
}

TFileId THeldFile::Id() const {
  TFileId Id = Id_;
  if (File) FileIdOf(File.get(), Id);
  return Id;
}

// The identity is read as the file is let go, not as it opens: every Open of a pack would pay
// for a look that only its removal needs.
void THeldFile::Close() {
  if (File) FileIdOf(File.get(), Id_);
  File.reset();
}

std::unique_ptr<TDosStream> THeldFile::Stream() const {
  return StreamOverHandle(File.get(), omReadShared, Path_, Error_ ? Error_ : ERROR_INVALID_HANDLE);
}
