#pragma once
// Move-only owners of one Win32 handle each; the invalid value is part of the type
// (INVALID_HANDLE_VALUE for files, null for kernel objects and keys).
#include <windows.h>

#include <utility>

template <typename Traits>
class UniqueHandle {
public:
  using T = typename Traits::Type;

  UniqueHandle() = default;
  explicit UniqueHandle(T Value) : Value_(Value) {}
  UniqueHandle(UniqueHandle&& Other) noexcept : Value_(Other.release()) {}
  UniqueHandle& operator=(UniqueHandle&& Other) noexcept {
    // Other is emptied before the old handle is closed, so moving an object onto itself closes
    // nothing and keeps the handle.
    reset(Other.release());
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() { reset(); }

  T get() const { return Value_; }
  explicit operator bool() const { return Value_ != Traits::Invalid(); }
  T release() { return std::exchange(Value_, Traits::Invalid()); }
  void reset(T Value = Traits::Invalid()) {
    if (Value_ != Traits::Invalid()) Traits::Close(Value_);
    Value_ = Value;
  }

private:
  T Value_ = Traits::Invalid();
};

struct FileHandleTraits {
  using Type = HANDLE;
  // CreateFileW reports failure with this value, not null, so a failed open tests as false.
  static HANDLE Invalid() { return INVALID_HANDLE_VALUE; }
  static void Close(HANDLE H) { ::CloseHandle(H); }
};
struct KernelHandleTraits {
  using Type = HANDLE;
  static HANDLE Invalid() { return nullptr; }
  static void Close(HANDLE H) { ::CloseHandle(H); }
};
struct FindTraits {
  using Type = HANDLE;
  static HANDLE Invalid() { return INVALID_HANDLE_VALUE; }
  static void Close(HANDLE H) { ::FindClose(H); }
};
struct KeyTraits {
  using Type = HKEY;
  static HKEY Invalid() { return nullptr; }
  static void Close(HKEY K) { ::RegCloseKey(K); }
};

using UniqueFile = UniqueHandle<FileHandleTraits>;
using UniqueKernelHandle = UniqueHandle<KernelHandleTraits>;
using UniqueFind = UniqueHandle<FindTraits>;
using UniqueKey = UniqueHandle<KeyTraits>;
