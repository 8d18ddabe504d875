/*
 * Checks how streams copy, transfer and seek, through an in-memory stream that logs the size of
 * each request and through real files opened by TDosStream. The in-memory stream shows chunk sizes
 * and positions; the files show which error is raised when a handle cannot be read or written.
 * TempDir is declared before the streams in each test, so they are destroyed before it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/TempDir.h"
#include "fileio/Utils.h"
#include "platform/Exceptions.h"

namespace {

// An in-memory stream that records every transfer asked of it.
class SpyStream : public TStream {
public:
  explicit SpyStream(std::string Bytes = {}) : Data(std::move(Bytes)) {}
  int32_t Read(void* Buffer, int32_t Count) override {
    Reads.push_back(Count);
    // Needs Pos no greater than the size, or the unsigned subtraction wraps. Near the end the read
    // comes back short, and at the end it gives 0.
    const auto N = static_cast<int32_t>(std::min<size_t>(Count, Data.size() - Pos));
    std::memcpy(Buffer, Data.data() + Pos, N);
    Pos += N;
    return N;
  }
  int32_t Write(const void* Buffer, int32_t Count) override {
    Writes.push_back(Count);
    // Overwrites what lies under Pos and appends the rest: at 2 in "--", nothing is replaced and
    // all the bytes are added.
    Data.replace(Pos, std::min<size_t>(Count, Data.size() - Pos), static_cast<const char*>(Buffer), Count);
    Pos += Count;
    return Count;
  }
  using TStream::Seek;
  int32_t Seek(int32_t Offset, uint16_t Origin) override {
    const int64_t Base = Origin == 0   ? 0
                         : Origin == 1 ? static_cast<int64_t>(Pos)
                                       : static_cast<int64_t>(Data.size());
    Pos = static_cast<size_t>(Base + Offset);
    return static_cast<int32_t>(Pos);
  }
  std::string Data;
  size_t Pos = 0;
  std::vector<int32_t> Reads, Writes;
};

std::string Pattern(size_t N) {
  std::string S(N, '\0');
  // I * 7 repeats every 256 bytes, and 61440 is a multiple of 256, so swapped chunks would look
  // alike without I / 251: byte 0 is 0, byte 61440 is 244.
  for (size_t I = 0; I < N; ++I) S[I] = static_cast<char>(I * 7 + I / 251);
  return S;
}

TEST(CopyFrom, MovesChunksOfAtMost61440Bytes) {
  const std::string Bytes = Pattern(61440 * 2 + 5);
  SpyStream Source(Bytes), Dest;
  EXPECT_EQ(Dest.CopyFrom(Source, static_cast<int64_t>(Bytes.size())), static_cast<int64_t>(Bytes.size()));
  EXPECT_EQ(Dest.Data, Bytes);
  EXPECT_EQ(Source.Reads, (std::vector<int32_t>{61440, 61440, 5}));
  EXPECT_EQ(Dest.Writes, Source.Reads);
}

TEST(CopyFrom, CountZeroMeansTheWholeSourceFromItsStart) {
  SpyStream Source("0123456789"), Dest("--");
  // Without a rewind only "789" would be copied.
  Source.Seek(7, 0);
  Dest.Seek(2, 0);
  EXPECT_EQ(Dest.CopyFrom(Source, 0), 10);
  EXPECT_EQ(Dest.Data, "--0123456789");
}

TEST(CopyFrom, ShortSourceRaisesAfterTheWholeChunks) {
  TempDir Dir;
  const std::string Bytes = Pattern(61440 + 100);
  WriteFileBytes(Dir / "src", Bytes);
  {
    TDosStream Source(Dir / "src", 257, false), Dest(Dir / "dst", 35, false);
    // The second chunk finds 100 bytes of the 61440 asked for.
    EXPECT_THROW(Dest.CopyFrom(Source, 3 * 61440), EReadError);
  }
  EXPECT_EQ(ReadFileBytes(Dir / "dst"), Bytes.substr(0, 61440));  // the short chunk is not written
}

TEST(CopyFrom, FailedStreamsRaiseAtTheFirstTransfer) {
  TempDir Dir;
  WriteFileBytes(Dir / "src", "abc");
  TDosStream Source(Dir / "src", 257, false);
  TDosStream ReadOnlyDest(Dir / "src", 257, false);  // WriteFile refuses a read-only handle
  EXPECT_THROW(ReadOnlyDest.CopyFrom(Source, 3), EWriteError);
  EXPECT_EQ(ReadOnlyDest.ErrorCode, -3);

  TDosStream Missing(Dir / "missing", 257, false);
  TDosStream Dest(Dir / "dst", 35, false);
  EXPECT_THROW(Dest.CopyFrom(Missing, 3), EReadError);
  try {
    // EXPECT_THROW sees only the type, so the copy runs again for its text.
    Dest.CopyFrom(Missing, 3);
  } catch (const EReadError& E) {
    EXPECT_STREQ(E.what(), "Stream read error");
  }
}

TEST(TStreamBase, TransfersOfZeroDoNothingAndShortOnesRaise) {
  TempDir Dir;
  TDosStream Failed(Dir / "missing", 257, false);
  char C = 0;
  EXPECT_NO_THROW(Failed.ReadBuffer(&C, 0));
  EXPECT_NO_THROW(Failed.WriteBuffer(&C, 0));
  EXPECT_THROW(Failed.ReadBuffer(&C, 1), EReadError);
  try {
    Failed.WriteBuffer(&C, 1);
    ADD_FAILURE();
  } catch (const EWriteError& E) {
    EXPECT_STREQ(E.what(), "Stream write error");
  }
}

TEST(TStreamBase, WideSeekChecksTheRangeAndGetSizeKeepsThePosition) {
  TempDir Dir;
  WriteFileBytes(Dir / "f", "0123456789");
  TDosStream S(Dir / "f", 257, false);
  // One past the largest 32-bit offset; the next is one below the smallest.
  EXPECT_THROW(S.Seek(int64_t{1} << 31, 0), ERangeError);
  EXPECT_THROW(S.Seek(-(int64_t{1} << 31) - 1, 1), ERangeError);
  EXPECT_EQ(S.Seek(int64_t{4}, 0), 4);
  EXPECT_EQ(S.GetSize(), 10);
  EXPECT_EQ(S.Position(), 4);
  // From 4 this lands before the start; without the sign the failure would read 4294967295.
  EXPECT_EQ(S.Seek(int64_t{-20}, 1), -1);  // widened with its sign
}

}  // namespace
