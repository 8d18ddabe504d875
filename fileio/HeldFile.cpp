#include "fileio/HeldFile.h"

#include "platform/SysUtils.h"

THeldFile::THeldFile(const std::string& Path) : Path_(Path) {
  const TDosOpenParams P = DosOpenParams(omReadShared);
  File.reset(CreateFileW(FilePathW(Path).c_str(), P.Access, P.ShareMode, nullptr, P.Disposition,
                         P.FlagsAndAttributes, nullptr));
  Error_ = File ? ERROR_SUCCESS : GetLastError();
  if (File && !FileIdOf(File.get(), Id_)) {
    Error_ = GetLastError();
    File.reset();
  }
}

std::unique_ptr<TDosStream> THeldFile::Stream() const {
  return StreamOverHandle(File.get(), omReadShared, Path_, Error_ ? Error_ : ERROR_INVALID_HANDLE);
}
