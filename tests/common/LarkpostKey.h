#pragma once
// HKCU\Software\Velbrin\Larkpost, where the installer finds the mail client, as one test
// wants it; the earlier state (the key included, or its absence) comes back afterwards.
#include <windows.h>

#include <string>

class TLarkpostKey {
public:
  TLarkpostKey();
  ~TLarkpostKey();
  TLarkpostKey(const TLarkpostKey&) = delete;
  TLarkpostKey& operator=(const TLarkpostKey&) = delete;

  // The value "EXE path" with any type and data; throws when the registry refuses it.
  void SetValue(DWORD Type, const std::string& Data);
  // A REG_SZ value from a UTF-8 path, stored in UTF-16 as the system keeps it.
  void SetExePath(const std::string& Path);
  void RemoveValue();
  void RemoveKey();
  static bool KeyExists();

private:
  // Unicode: Data is UTF-16, as RegSetValueExW takes it; else bytes, as RegSetValueExA does.
  void Store(DWORD Type, const void* Data, DWORD Size, bool Unicode);
  bool HadKey = false, HadVelbrin = false, HadValue = false;
  DWORD OldType = REG_NONE;
  std::string OldData;
};
