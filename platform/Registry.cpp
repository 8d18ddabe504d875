#include "platform/Registry.h"

#include <vector>

#include "platform/SysUtils.h"

bool TRegistry::OpenKeyReadOnly(const std::string& Key) {
  const bool Absolute = !Key.empty() && Key[0] == '\\';
  const HKEY Base = Absolute || !CurrentKey ? RootKey : CurrentKey.get();
  HKEY Opened = nullptr;
  if (RegOpenKeyExA(Base, Key.c_str() + (Absolute ? 1 : 0), 0, KEY_READ, &Opened) != ERROR_SUCCESS)
    return false;
  CurrentKey.reset(Opened);
  return true;
}

std::string TRegistry::ReadString(const std::string& Name) const {
  std::vector<char> Data(MAX_PATH);
  for (;;) {
    DWORD Type = REG_NONE;
    DWORD Size = static_cast<DWORD>(Data.size());
    const LONG Result = RegQueryValueExA(CurrentKey.get(), Name.c_str(), nullptr, &Type,
                                         reinterpret_cast<BYTE*>(Data.data()), &Size);
    if (Result == ERROR_FILE_NOT_FOUND) return std::string();
    if (Result == ERROR_MORE_DATA) {  // grown since the last ask
      Data.resize(static_cast<size_t>(Size) + 1);
      continue;
    }
    if (Result != ERROR_SUCCESS) throw ERegistryException(SysErrorMessage(static_cast<DWORD>(Result)));
    if (Size == 0) return std::string();
    if (Type != REG_SZ && Type != REG_EXPAND_SZ)
      throw ERegistryException("Invalid data type for '" + Name + "'");
    const std::string Text(Data.data(), Size);
    return Text.substr(0, Text.find('\0'));
  }
}
