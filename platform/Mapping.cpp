#include "platform/Mapping.h"

#include <algorithm>

namespace {

// The view being read, for the handler below.
struct TReading {
  DWORD Thread;
  char* Base;
  size_t Size;
  bool Failed;
};
TReading* Reading = nullptr;

// A page of a mapped file that cannot be read in (a device error, a network share gone, a file
// cut by a writer we could not keep out) raises EXCEPTION_IN_PAGE_ERROR at the instruction that
// touched it, inside the checksum's loop. The view is replaced by zeros at the same address and
// the instruction runs again: the loop ends over zeros and the reader reports the failure.
LONG CALLBACK OnInPageError(EXCEPTION_POINTERS* Pointers) {
  const EXCEPTION_RECORD& Record = *Pointers->ExceptionRecord;
  TReading* R = Reading;
  if (Record.ExceptionCode != EXCEPTION_IN_PAGE_ERROR || Record.NumberParameters < 2 || !R ||
      R->Thread != GetCurrentThreadId() || Record.ExceptionInformation[1] - reinterpret_cast<ULONG_PTR>(R->Base) >= R->Size)
    return EXCEPTION_CONTINUE_SEARCH;
  if (!R->Failed &&
      (!UnmapViewOfFile(R->Base) || VirtualAlloc(R->Base, R->Size, MEM_RESERVE | MEM_COMMIT, PAGE_READONLY) != R->Base))
    return EXCEPTION_CONTINUE_SEARCH;
  R->Failed = true;
  return EXCEPTION_CONTINUE_EXECUTION;
}

}  // namespace

bool ReadMapped(HANDLE File, int64_t Offset, int64_t Size, const std::function<void(const void*, size_t)>& Take) {
  if (Size <= 0) return Size == 0;
  const UniqueKernelHandle Mapping(CreateFileMappingW(File, nullptr, PAGE_READONLY, 0, 0, nullptr));
  if (!Mapping) return false;
  struct THandler {
    void* Handle = AddVectoredExceptionHandler(1, OnInPageError);
    ~THandler() {
      Reading = nullptr;
      if (Handle) RemoveVectoredExceptionHandler(Handle);
    }
  } Handler;
  if (!Handler.Handle) return false;
  for (int64_t At = Offset - Offset % MappedGranularity; At < Offset + Size; At += MappedViewSize) {
    const int64_t Length = std::min(MappedViewSize, Offset + Size - At);
    UniqueView View(MapViewOfFile(Mapping.get(), FILE_MAP_READ, static_cast<DWORD>(At >> 32),
                                  static_cast<DWORD>(At), static_cast<size_t>(Length)));
    if (!View) return false;
    const int64_t Skip = std::max<int64_t>(0, Offset - At);
    TReading Now{GetCurrentThreadId(), static_cast<char*>(View.get()), static_cast<size_t>(Length), false};
    Reading = &Now;
    Take(Now.Base + Skip, static_cast<size_t>(Length - Skip));
    Reading = nullptr;
    if (Now.Failed) {
      VirtualFree(View.release(), 0, MEM_RELEASE);
      return false;
    }
  }
  return true;
}
