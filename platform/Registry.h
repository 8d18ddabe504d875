#pragma once
// A view of one registry key: read-only, or, for the one key this program writes, a writer.
#include <windows.h>

#include <string>

#include "platform/Exceptions.h"
#include "platform/Handle.h"

class ERegistryException : public Exception {
  using Exception::Exception;
};

class TRegistry {
public:
  // View: 0, or KEY_WOW64_64KEY for the 64-bit view, as TRegistryWriter's.
  explicit TRegistry(HKEY RootKey = HKEY_CURRENT_USER, REGSAM View = 0) : RootKey(RootKey), View(View) {}

  // Opens an existing key for reading; never creates it. A leading backslash makes the path
  // absolute to the root, otherwise it is relative to the open key. False when it cannot be opened.
  bool OpenKeyReadOnly(const std::string& Key);
  void CloseKey() { CurrentKey.reset(); }

  // A string value up to its first NUL, environment references left as they stand. Empty when
  // the value is missing or holds no data; raises ERegistryException for data of another type.
  std::string ReadString(const std::string& Name) const;

private:
  HKEY RootKey;
  REGSAM View;
  UniqueKey CurrentKey;
};

// One key opened for writing, made where missing. View: 0, or KEY_WOW64_64KEY for the 64-bit view
// of HKLM's Software from a 32-bit process. Each call returns the system's error code.
class TRegistryWriter {
public:
  TRegistryWriter(HKEY Root, const std::string& Key, REGSAM View);
  LONG Opened() const { return Result; }
  LONG WriteString(const std::string& Name, const std::string& Value);
  LONG WriteInteger(const std::string& Name, DWORD Value);

private:
  UniqueKey Key_;
  LONG Result;
};

// Removes Key and its values; ERROR_FILE_NOT_FOUND where there is none.
LONG DeleteRegistryKey(HKEY Root, const std::string& Key, REGSAM View);
