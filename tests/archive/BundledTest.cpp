// The installer's check of its own pack, which reads the file through views of a mapping: every
// byte of the pack counted once, across the views' boundaries and up to the file's last byte.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "archive/ArchiveFixture.h"
#include "archive/Bundled.h"
#include "pack/Bundle.h"
#include "pack/Crc32.h"
#include "platform/Mapping.h"

namespace {

// Gives the pack test a real executable to build on: the running test program's own file, cut at
// ImageEnd and passed through BareImage.
std::string OwnImage() {
  char Name[MAX_PATH];
  GetModuleFileNameA(nullptr, Name, MAX_PATH);
  const std::string Exe = ReadFileBytes(Name);
  const TBundleInfo Info = ReadBundle(static_cast<int64_t>(Exe.size()), [&Exe](int64_t At, void* To, int64_t N) {
    // Cut to the bytes left after At, and to 0 when At lies past the end: in a 100-byte file, 20
    // bytes at 90 become 10.
    N = std::max<int64_t>(0, std::min<int64_t>(N, static_cast<int64_t>(Exe.size()) - At));
    std::copy_n(Exe.data() + At, N, static_cast<char*>(To));
    return N;
  });
  return BareImage(Info, Exe.substr(0, static_cast<size_t>(Info.ImageEnd)));
}

TEST(ReadMapped, HandsOverEachByteOnceAcrossViews) {
  TempDir Dir;
  const int64_t View = MappedViewSize, Grain = MappedGranularity;
  // Two full views, one granule and 5 bytes, so the file's end falls neither on a view boundary
  // nor on a granule.
  const std::string Bytes = Pattern(static_cast<size_t>(2 * View + Grain + 5), 1);
  WriteFileBytes(Dir / "f", Bytes);
  const UniqueFile File(CreateFileA((Dir / "f").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(File);
  const int64_t Size = static_cast<int64_t>(Bytes.size());
  // Starts and ends on and beside granule and view boundaries; the eighth case reads the last
  // Grain + 12 bytes, and the zero count must succeed and hand over nothing.
  const struct {
    int64_t Offset, Count;
  } Cases[] = {{0, Size},         {1, Size - 1},        {Grain - 1, 2},      {Grain + 3, View},
               {View - 1, View + 2}, {View, View},      {Size - 1, 1},       {2 * View - 7, Size - 2 * View + 7},
               {5, 0}};
  for (const auto& C : Cases) {
    std::string Got;
    EXPECT_TRUE(ReadMapped(File.get(), C.Offset, C.Count, [&Got](const void* Data, size_t N) {
      Got.append(static_cast<const char*>(Data), N);
    })) << C.Offset;
    // Compared inside EXPECT_TRUE, which keeps the long strings out of the failure message.
    EXPECT_TRUE(Got == Bytes.substr(static_cast<size_t>(C.Offset), static_cast<size_t>(C.Count)))
        << "offset " << C.Offset << " count " << C.Count << ": " << Got.size() << " bytes";
  }
  // Past the file's end: refused, not read as zeros.
  EXPECT_FALSE(ReadMapped(File.get(), Size - 4, 5, [](const void*, size_t) {}));
}

TEST(BundledPack, ChangedByteAtAViewBoundaryOrTheEndIsFound) {
  TempDir Dir;
  const std::string Image = OwnImage();
  // A pack longer than two views, of no whole number of them.
  const std::string Pack = Pattern(static_cast<size_t>(2 * MappedViewSize + 4099), 2);
  const int64_t PackAt = static_cast<int64_t>(Image.size()) + CheckedLocatorSize;
  // A view can start only at a multiple of the granularity, so the first one starts at or before
  // the pack: with 65536, a pack at 200000 is viewed from 196608.
  const int64_t FirstView = PackAt - PackAt % MappedGranularity;
  const std::string Whole = Image + BundleLocator(static_cast<int64_t>(Pack.size()), Crc32(0, Pack.data(), Pack.size())) + Pack;
  WriteFileBytes(Dir / "good.exe", Whole);
  const std::optional<TPackBounds> Good = BundledPack(Dir / "good.exe");
  ASSERT_TRUE(Good);
  EXPECT_EQ(Good->Offset, PackAt);
  EXPECT_EQ(Good->Size, static_cast<int64_t>(Pack.size()));
  EXPECT_FALSE(Good->Damaged);

  const int64_t Boundary = FirstView + MappedViewSize;
  // The pack's first byte, both sides of the first boundary, the third view's first byte and the
  // file's last.
  for (const int64_t At : {PackAt, Boundary - 1, Boundary, Boundary + MappedViewSize, static_cast<int64_t>(Whole.size()) - 1}) {
    std::string Changed = Whole;
    // Flips one bit in a fresh copy, a change CRC-32 always detects.
    Changed[static_cast<size_t>(At)] ^= 0x20;
    WriteFileBytes(Dir / "changed.exe", Changed);
    const std::optional<TPackBounds> Bounds = BundledPack(Dir / "changed.exe");
    // A damaged pack still has bounds; only the flag tells it apart.
    ASSERT_TRUE(Bounds) << At;
    EXPECT_TRUE(Bounds->Damaged) << "changed byte at " << At;
  }
}

}  // namespace
