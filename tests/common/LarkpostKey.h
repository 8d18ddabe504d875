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
  void SetExePath(const std::string& Path) { SetValue(REG_SZ, Path + '\0'); }
  void RemoveValue();
  void RemoveKey();
  static bool KeyExists();

private:
  bool HadKey = false, HadVelbrin = false, HadValue = false;
  DWORD OldType = REG_NONE;
  std::string OldData;
};
