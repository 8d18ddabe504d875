/*
 * Reads the mail client's registry value when constructed and, when destroyed, takes one of three
 * ways back: rewrite the old value, delete only the value, or delete the key. Both setters go
 * through Store, which creates the key if it is absent, so the old value can be restored even
 * after a test has removed the whole key. The destructor relies on the three Had flags recorded
 * before the test changes anything.
 */
#include "common/LarkpostKey.h"

#include <stdexcept>

#include "common/Wide.h"

namespace {

constexpr char KeyPath[] = "Software\\Velbrin\\Larkpost";
constexpr char VelbrinPath[] = "Software\\Velbrin";
constexpr char ValueName[] = "EXE path";

bool KeyExistsAt(const char* Path) {
  HKEY Key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, Path, 0, KEY_READ, &Key) != ERROR_SUCCESS) return false;
  RegCloseKey(Key);
  return true;
}

}  // namespace

TLarkpostKey::TLarkpostKey() {
  HadVelbrin = KeyExistsAt(VelbrinPath);
  HKEY Key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, KeyPath, 0, KEY_READ, &Key) != ERROR_SUCCESS) return;
  HadKey = true;
  DWORD Size = 0;
  // The first query has no buffer and only reports the size; the second fetches the bytes. Any
  // terminator counts in Size, so it stays in OldData and is written back unchanged.
  if (RegQueryValueExA(Key, ValueName, nullptr, &OldType, nullptr, &Size) == ERROR_SUCCESS) {
    OldData.resize(Size);
    HadValue = RegQueryValueExA(Key, ValueName, nullptr, &OldType, reinterpret_cast<BYTE*>(OldData.data()),
                                &Size) == ERROR_SUCCESS;
    OldData.resize(Size);
  }
  RegCloseKey(Key);
}

TLarkpostKey::~TLarkpostKey() {
  try {
    if (HadValue) {
      SetValue(OldType, OldData);
    } else if (HadKey) {
      RemoveValue();
    } else {
      RemoveKey();
      // The child key must go first: RegDeleteKeyA refuses a key that still has subkeys, which
      // also spares the parent if something else lives there.
      if (!HadVelbrin) RegDeleteKeyA(HKEY_CURRENT_USER, VelbrinPath);
    }
  } catch (const std::exception&) {
    // Nothing more can be put back.
  }
}

void TLarkpostKey::SetValue(DWORD Type, const std::string& Data) {
  Store(Type, Data.data(), static_cast<DWORD>(Data.size()), false);
}

void TLarkpostKey::SetExePath(const std::string& Path) {
  // REG_SZ data is sized in bytes with its terminator, so the zero is appended explicitly: "C:\a"
  // gives 5 units, 10 bytes.
  const std::wstring Value = Wide(Path) + L'\0';
  Store(REG_SZ, Value.data(), static_cast<DWORD>(Value.size() * sizeof(wchar_t)), true);
}

void TLarkpostKey::Store(DWORD Type, const void* Data, DWORD Size, bool Unicode) {
  HKEY Key;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, KeyPath, 0, nullptr, 0, KEY_WRITE, nullptr, &Key, nullptr) !=
      ERROR_SUCCESS)
    throw std::runtime_error("cannot create the Larkpost key");
  const BYTE* Bytes = static_cast<const BYTE*>(Data);
  const LONG Result = Unicode ? RegSetValueExW(Key, L"EXE path", 0, Type, Bytes, Size)
                              : RegSetValueExA(Key, ValueName, 0, Type, Bytes, Size);
  RegCloseKey(Key);
  if (Result != ERROR_SUCCESS) throw std::runtime_error("cannot set the Larkpost value");
}

void TLarkpostKey::RemoveValue() {
  HKEY Key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, KeyPath, 0, KEY_WRITE, &Key) != ERROR_SUCCESS) return;
  RegDeleteValueA(Key, ValueName);
  RegCloseKey(Key);
}

void TLarkpostKey::RemoveKey() { RegDeleteKeyA(HKEY_CURRENT_USER, KeyPath); }

bool TLarkpostKey::KeyExists() { return KeyExistsAt(KeyPath); }
