#include "platform/Registry.h"

#include <vector>

#include "platform/SysUtils.h"

bool TRegistry::OpenKeyReadOnly(const std::string& Key) {
  const bool Absolute = !Key.empty() && Key[0] == '\\';
  const HKEY Base = Absolute || !CurrentKey ? RootKey : CurrentKey.get();
  HKEY Opened = nullptr;
  if (RegOpenKeyExW(Base, Widen(Key.substr(Absolute ? 1 : 0)).c_str(), 0, KEY_READ, &Opened) != ERROR_SUCCESS)
    return false;
  CurrentKey.reset(Opened);
  return true;
}

std::string TRegistry::ReadString(const std::string& Name) const {
  const std::wstring WideName = Widen(Name);
  std::vector<wchar_t> Data(MAX_PATH);
  for (;;) {
    DWORD Type = REG_NONE;
    DWORD Size = static_cast<DWORD>(Data.size() * sizeof(wchar_t));
    const LONG Result = RegQueryValueExW(CurrentKey.get(), WideName.c_str(), nullptr, &Type,
                                         reinterpret_cast<BYTE*>(Data.data()), &Size);
    if (Result == ERROR_FILE_NOT_FOUND) return std::string();
    if (Result == ERROR_MORE_DATA) {  // grown since the last ask
      Data.resize(Size / sizeof(wchar_t) + 1);
      continue;
    }
    if (Result != ERROR_SUCCESS) throw ERegistryException(SysErrorMessage(static_cast<DWORD>(Result)));
    if (Size == 0) return std::string();
    if (Type != REG_SZ && Type != REG_EXPAND_SZ)
      throw ERegistryException("Invalid data type for '" + Name + "'");
    // A last odd byte is half a character: not one.
    const std::wstring Text(Data.data(), Size / sizeof(wchar_t));
    return Narrow(Text.substr(0, Text.find(L'\0')));
  }
}
