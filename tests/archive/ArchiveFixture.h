#pragma once
// What the archive tests share: a folder, the boxes the program would have shown, and packs
// built byte by byte.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "archive/ZeroArc.h"
#include "common/BoxRecorder.h"
#include "common/TempDir.h"
#include "platform/Handle.h"
// After windows.h, which it needs.
#include <winioctl.h>

class ArchiveTest : public ::testing::Test {
protected:
  // Exactly one box, and it is the error box with this text.
  void ExpectOneError(const std::string& Text) {
    ASSERT_EQ(Boxes.size(), 1u) << (Boxes.empty() ? "no box" : Boxes[0].Text);
    EXPECT_EQ(Boxes[0].Text, Text);
    EXPECT_EQ(Boxes[0].Caption, "Error");
    EXPECT_EQ(Boxes[0].Flags, 0x10u);
    EXPECT_EQ(Boxes[0].Owner, nullptr);
    Boxes.clear();
  }
  void ExpectNoBox() {
    EXPECT_TRUE(Boxes.empty()) << Boxes[0].Text;
    Boxes.clear();
  }

  TempDir Dir;
  BoxRecorder Recorder;
  std::vector<ShownBox>& Boxes = Recorder.Boxes;
};

// One member as it stands in a pack: header, then Data. Fill goes into every byte the
// header leaves unassigned.
inline std::string PackMember(const std::string& Name, int32_t DataSize, const std::string& Data,
                              unsigned char Fill = 0, uint32_t Magic = ZeroMagic) {
  TZeroHeader H;
  std::memset(&H, Fill, sizeof H);
  H.Magic = Magic;
  H.NameLength = static_cast<uint8_t>(Name.size());
  std::memcpy(H.Name, Name.data(), Name.size());
  H.DataSize = DataSize;
  return std::string(reinterpret_cast<const char*>(&H), sizeof H) + Data;
}
inline std::string PackMember(const std::string& Name, const std::string& Data) {
  return PackMember(Name, static_cast<int32_t>(Data.size()), Data);
}

// Bytes of a given length that differ from position to position and from seed to seed.
inline std::string Pattern(size_t Size, unsigned Seed) {
  std::string S(Size, '\0');
  uint32_t X = Seed * 2654435761u + 1;
  for (char& C : S) {
    X = X * 1664525u + 1013904223u;
    C = static_cast<char>(X >> 24);
  }
  return S;
}

// The full size of a file, or -1; checked before a file that may be huge is read whole.
inline int64_t FileSize(const std::string& Path) {
  WIN32_FILE_ATTRIBUTE_DATA Data;
  if (!GetFileAttributesExA(Path.c_str(), GetFileExInfoStandard, &Data)) return -1;
  return (int64_t{Data.nFileSizeHigh} << 32) | Data.nFileSizeLow;
}

// A file of Size bytes that takes (almost) no room on the disk: false when the system cannot
// make one.
inline bool MakeSparseFile(const std::string& Path, int64_t Size) {
  UniqueFile File(
      CreateFileA(Path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  if (!File) return false;
  DWORD Done;
  DeviceIoControl(File.get(), FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &Done,
                  nullptr);  // may be unsupported
  LARGE_INTEGER Pos;
  Pos.QuadPart = Size;
  FILE_STANDARD_INFO Info;
  return SetFilePointerEx(File.get(), Pos, nullptr, FILE_BEGIN) && SetEndOfFile(File.get()) &&
         GetFileInformationByHandleEx(File.get(), FileStandardInfo, &Info, sizeof Info) &&
         Info.EndOfFile.QuadPart == Size && Info.AllocationSize.QuadPart < 256 * (1 << 20);
}
