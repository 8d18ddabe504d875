/*
 * Builds sizes, exact transfers and block copies on a derived class's Read, Write and Seek. The
 * 64-bit forms check the range and pass on to the 32-bit ones, unless a derived class overrides
 * them.
 */
#include "platform/Stream.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "platform/Exceptions.h"

int64_t TStream::GetSize() {
  const int64_t Pos = Seek(int64_t{0}, 1);
  const int64_t Result = Seek(int64_t{0}, 2);
  Seek(Pos, 0);
  return Result;
}

void TStream::SetSize(int32_t) {}

void TStream::SetSize(int64_t NewSize) {
  if (NewSize < std::numeric_limits<int32_t>::min() || NewSize > std::numeric_limits<int32_t>::max())
    throw ERangeError();
  SetSize(static_cast<int32_t>(NewSize));
}

int64_t TStream::Seek(int64_t Offset, uint16_t Origin) {
  if (Offset < std::numeric_limits<int32_t>::min() || Offset > std::numeric_limits<int32_t>::max())
    throw ERangeError();
  return Seek(static_cast<int32_t>(Offset), Origin);
}

void TStream::ReadBuffer(void* Buffer, int32_t Count) {
  // One Read must deliver the full count; a shorter result raises and is not retried.
  if (Count != 0 && Read(Buffer, Count) != Count) throw EReadError();
}

void TStream::WriteBuffer(const void* Buffer, int32_t Count) {
  if (Count != 0 && Write(Buffer, Count) != Count) throw EWriteError();
}

int64_t TStream::CopyFrom(TStream& Source, int64_t Count) {
  if (Count == 0) {
    Source.Seek(int64_t{0}, 0);
    Count = Source.GetSize();
  }
  // A size the source could not report (-1) cannot be read in full.
  if (Count < 0) throw EReadError();
  std::vector<char> Buffer(static_cast<size_t>(std::min<int64_t>(Count, MaxBufSize)));
  // A Count of 100000 goes as 61440 and then 38560 bytes. If the second block fails, the first has
  // already been written.
  for (int64_t Left = Count; Left > 0;) {
    const auto N = static_cast<int32_t>(std::min<int64_t>(Left, MaxBufSize));
    Source.ReadBuffer(Buffer.data(), N);
    WriteBuffer(Buffer.data(), N);
    Left -= N;
  }
  return Count;
}
