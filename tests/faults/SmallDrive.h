#pragma once
// The small drive that the test run maps for one test (small-drive.sh), named in an
// environment variable: why it cannot be used, how much of it is free, and filling it up.
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/TempDir.h"

class MappedDrive {
public:
  static constexpr uint64_t Page = 4096;  // tmpfs hands out whole pages
  // It is filled to the brim: never do that to a real disk.
  static constexpr uint64_t Largest = 16u << 20;

  explicit MappedDrive(const char* Variable) {
    const char* Named = std::getenv(Variable);
    ULARGE_INTEGER Free, Total;
    if (!Named || !*Named)
      Missing = std::string(Variable) + " is not set";
    else if (FileExists(std::string(Named) + "NOT-A-TMPFS.txt"))
      Missing = ReadFileBytes(std::string(Named) + "NOT-A-TMPFS.txt");
    else if (!GetDiskFreeSpaceExA(Named, &Free, &Total, nullptr))
      Missing = std::string("drive ") + Named + " is not mapped";
    else {
      Root = Named;
      Size = Total.QuadPart;
    }
  }
  ~MappedDrive() { Unfill(); }
  MappedDrive(const MappedDrive&) = delete;
  MappedDrive& operator=(const MappedDrive&) = delete;

  uint64_t FreeBytes() const {
    ULARGE_INTEGER Free;
    return GetDiskFreeSpaceExA(Root.c_str(), &Free, nullptr, nullptr) ? Free.QuadPart : 0;
  }

  // Fills the drive with one file until exactly Leave bytes (whole pages) stay free; false
  // when it cannot, or when the drive is no small one.
  bool FillLeaving(uint64_t Leave) {
    if (Root.empty() || Size > Largest) return false;
    HANDLE F = CreateFileA(Filler().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (F == INVALID_HANDLE_VALUE) return false;
    const std::string Chunk(Page, '\0');
    while (FreeBytes() > Leave) {
      DWORD Done = 0;
      if (!WriteFile(F, Chunk.data(), static_cast<DWORD>(Chunk.size()), &Done, nullptr) ||
          Done != Chunk.size())
        break;
    }
    CloseHandle(F);
    return FreeBytes() == Leave;
  }
  void Unfill() {
    if (!Root.empty()) DeleteFileA(Filler().c_str());
  }

  std::string Root;     // e.g. "T:\\"; empty when the drive cannot be used
  std::string Missing;  // why not
  uint64_t Size = 0;

private:
  std::string Filler() const { return Root + "filler"; }
};
