#pragma once
// The tests name files in UTF-8, as the program does, and hand them to Win32 in UTF-16: a folder
// named in any script, of any length, is then one std::string like any other.
#include <windows.h>

#include <string>

inline std::wstring Wide(const std::string& Text, UINT CodePage = CP_UTF8) {
  std::wstring W(Text.size(), L'\0');
  W.resize(static_cast<std::size_t>(MultiByteToWideChar(CodePage, 0, Text.data(), static_cast<int>(Text.size()),
                                                        W.data(), static_cast<int>(W.size()))));
  return W;
}

inline std::string Utf8(const std::wstring& W) {
  std::string S(W.size() * 3, '\0');
  S.resize(static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, W.data(), static_cast<int>(W.size()),
                                                        S.data(), static_cast<int>(S.size()), nullptr, nullptr)));
  return S;
}

// An absolute path as the file calls take it at any length: long ones in the "\\?\" form. The
// tests only ever pass absolute paths with backslashes, which that form needs. CodePage CP_ACP:
// a path in the system code page, as member names are.
inline std::wstring FsPath(const std::string& Path, UINT CodePage = CP_UTF8) {
  const std::wstring W = Wide(Path, CodePage);
  if (W.size() < MAX_PATH - 12 || W.rfind(L"\\\\", 0) == 0 || W.size() < 3 || W[1] != L':') return W;
  return L"\\\\?\\" + W;
}
