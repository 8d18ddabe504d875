#pragma once
// A read-only view of one registry key.
#include <windows.h>

#include <string>

#include "platform/Exceptions.h"
#include "platform/Handle.h"

class ERegistryException : public Exception {
  using Exception::Exception;
};

class TRegistry {
public:
  explicit TRegistry(HKEY RootKey = HKEY_CURRENT_USER) : RootKey(RootKey) {}

  // Opens an existing key for reading; never creates it. A leading backslash makes the path
  // absolute to the root, otherwise it is relative to the open key. False when it cannot be opened.
  bool OpenKeyReadOnly(const std::string& Key);
  void CloseKey() { CurrentKey.reset(); }

  // A string value up to its first NUL, environment references left as they stand. Empty when
  // the value is missing or holds no data; raises ERegistryException for data of another type.
  std::string ReadString(const std::string& Name) const;

private:
  HKEY RootKey;
  UniqueKey CurrentKey;
};
