#pragma once
// The base stream: bulk copies and exact transfers on top of a derived Read/Write/Seek.
#include <cstdint>

class TStream {
public:
  virtual ~TStream() = default;
  TStream() = default;
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;

  // Measured by seeking: to the current position, to the end, and back.
  virtual int64_t GetSize();
  virtual void SetSize(int32_t NewSize);
  virtual void SetSize(int64_t NewSize);
  virtual int32_t Read(void* Buffer, int32_t Count) = 0;
  virtual int32_t Write(const void* Buffer, int32_t Count) = 0;
  virtual int32_t Seek(int32_t Offset, uint16_t Origin) = 0;
  // Raises ERangeError outside the signed 32-bit range, else the 32-bit Seek widened.
  virtual int64_t Seek(int64_t Offset, uint16_t Origin);

  // Exactly Count bytes or EReadError / EWriteError; a count of 0 does nothing.
  void ReadBuffer(void* Buffer, int32_t Count);
  void WriteBuffer(const void* Buffer, int32_t Count);
  // Copies Count bytes from Source's position to ours; 0 means the whole Source from its start.
  int64_t CopyFrom(TStream& Source, int64_t Count);

  static constexpr int32_t MaxBufSize = 61440;
};
