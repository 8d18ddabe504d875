#pragma once
// A file's bytes read in place through a file mapping, one view of a few MiB at a time: no copy
// into a buffer, which for a file in the cache costs more than taking a checksum of it.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/Handle.h"

struct ViewTraits {
  using Type = void*;
  static void* Invalid() { return nullptr; }
  static void Close(void* View) { ::UnmapViewOfFile(View); }
};
using UniqueView = UniqueHandle<ViewTraits>;

// Views of 4 MiB: few enough system calls for a large file, little of a 32-bit process's address
// space. A view begins on the allocation granularity, 64 KiB on every Windows.
constexpr int64_t MappedViewSize = 4 << 20;
constexpr int64_t MappedGranularity = 64 << 10;

// Hands the Size bytes at Offset of File (open for reading) to Take, in order, a view at a time.
// The caller keeps writers out (File shares reading only) and has checked that the bytes lie
// within the file. False when the mapping or a view cannot be made, or when a page cannot be
// read in (a device error, a share gone): what Take was given of that view is then not the file's.
// One reader at a time in the process.
bool ReadMapped(HANDLE File, int64_t Offset, int64_t Size, const std::function<void(const void*, size_t)>& Take);
