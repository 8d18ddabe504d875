#include "platform/Registry.h"

#include <cwchar>

#include "platform/SysUtils.h"

bool TRegistry::OpenKeyReadOnly(const std::string& Key) {
  const bool Absolute = !Key.empty() && Key[0] == '\\';
  const HKEY Base = Absolute || !CurrentKey ? RootKey : CurrentKey.get();
  HKEY Opened = nullptr;
  const std::wstring Path = Widen(Key);
  if (RegOpenKeyExW(Base, Path.c_str() + (Absolute ? 1 : 0), 0, KEY_READ | View, &Opened) != ERROR_SUCCESS)
    return false;
  CurrentKey.reset(Opened);
  return true;
}

std::string TRegistry::ReadString(const std::string& Name) const {
  const std::wstring WideName = Widen(Name);
  std::wstring Data(MAX_PATH, L'\0');
  for (;;) {
    DWORD Type = REG_NONE;
    DWORD Size = static_cast<DWORD>(Data.size() * sizeof(wchar_t));
    const LONG Result = RegQueryValueExW(CurrentKey.get(), WideName.c_str(), nullptr, &Type,
                                         reinterpret_cast<BYTE*>(Data.data()), &Size);
    if (Result == ERROR_FILE_NOT_FOUND) return std::string();
    if (Result == ERROR_MORE_DATA) {  // grown since the last ask
      // Size now holds the bytes needed: 1000 bytes give 501 characters, the extra one covering an
      // odd byte count.
      Data.resize(Size / sizeof(wchar_t) + 1);
      continue;
    }
    if (Result != ERROR_SUCCESS) throw ERegistryException(SysErrorMessage(static_cast<DWORD>(Result)));
    if (Size == 0) return std::string();
    if (Type != REG_SZ && Type != REG_EXPAND_SZ)
      throw ERegistryException("Invalid data type for '" + Name + "'");
    // A last odd byte is half a character: not one.
    Data.resize(Size / sizeof(wchar_t));
    // Stored text may lack a final NUL, so the search for one stops at the size returned.
    Data.resize(wcsnlen(Data.c_str(), Data.size()));
    return Narrow(Data);
  }
}

TRegistryWriter::TRegistryWriter(HKEY Root, const std::string& Key, REGSAM View) {
  HKEY Opened = nullptr;
  Result = RegCreateKeyExW(Root, Widen(Key).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE | View,
                           nullptr, &Opened, nullptr);
  Key_.reset(Result == ERROR_SUCCESS ? Opened : nullptr);
}

LONG TRegistryWriter::WriteString(const std::string& Name, const std::string& Value) {
  if (!Key_) return Result;
  const std::wstring Data = Widen(Value);
  return RegSetValueExW(Key_.get(), Widen(Name).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(Data.c_str()),
                        static_cast<DWORD>((Data.size() + 1) * sizeof(wchar_t)));
}

LONG TRegistryWriter::WriteInteger(const std::string& Name, DWORD Value) {
  if (!Key_) return Result;
  return RegSetValueExW(Key_.get(), Widen(Name).c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&Value),
                        sizeof Value);
}

LONG DeleteRegistryKey(HKEY Root, const std::string& Key, REGSAM View) {
  return RegDeleteKeyExW(Root, Widen(Key).c_str(), View, 0);
}
