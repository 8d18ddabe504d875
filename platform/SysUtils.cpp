#include "platform/SysUtils.h"

#include <iterator>
#include <vector>

static std::wstring ToWide(UINT CodePage, const std::string& S) {
  if (S.empty()) return std::wstring();
  const int Size = static_cast<int>(S.size());
  // The first call counts and the second converts. The explicit length keeps embedded NULs and
  // adds no terminator to the result; a length of 0 would make the call fail, hence the early
  // return.
  std::wstring W(static_cast<size_t>(MultiByteToWideChar(CodePage, 0, S.data(), Size, nullptr, 0)), L'\0');
  W.resize(static_cast<size_t>(MultiByteToWideChar(CodePage, 0, S.data(), Size, W.data(), static_cast<int>(W.size()))));
  return W;
}

std::wstring Widen(const std::string& Utf8) { return ToWide(CP_UTF8, Utf8); }

std::string Narrow(const std::wstring& Wide) {
  if (Wide.empty()) return std::string();
  const int Size = static_cast<int>(Wide.size());
  std::string S(static_cast<size_t>(WideCharToMultiByte(CP_UTF8, 0, Wide.data(), Size, nullptr, 0, nullptr, nullptr)),
                '\0');
  S.resize(static_cast<size_t>(
      WideCharToMultiByte(CP_UTF8, 0, Wide.data(), Size, S.data(), static_cast<int>(S.size()), nullptr, nullptr)));
  return S;
}

std::string FromAnsi(const std::string& Bytes) { return Narrow(ToWide(CP_ACP, Bytes)); }

static std::wstring FullPathW(const std::wstring& Path) {
  std::vector<wchar_t> Buffer(MAX_PATH);
  for (;;) {
    const DWORD Len = GetFullPathNameW(Path.c_str(), static_cast<DWORD>(Buffer.size()), Buffer.data(), nullptr);
    if (Len == 0) return Path;
    if (Len < Buffer.size()) return std::wstring(Buffer.data(), Len);
    Buffer.resize(Len);  // Len is the size needed, terminator included
  }
}

std::wstring FilePathW(const std::string& Path) {
  std::wstring W = Widen(Path);
  if (W.empty() || W.rfind(L"\\\\?\\", 0) == 0 || W.rfind(L"\\\\.\\", 0) == 0) return W;
  // A folder to be created may take 12 characters less than MAX_PATH (room for an 8.3 name):
  // below that, every call takes the plain path.
  constexpr size_t Plain = MAX_PATH - 12;
  const std::wstring Full = FullPathW(W);
  // The full length decides, so a short relative name in a deep folder is prefixed too. The limit
  // is 260 - 12 = 248 characters.
  if (Full.size() < Plain) return W;
  // The prefix turns off the system's path normalisation, so it goes on the full path, where dots
  // and forward slashes are already resolved. \\server\share\f becomes \\?\UNC\server\share\f.
  if (Full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + Full.substr(2);
  return L"\\\\?\\" + Full;
}

std::wstring ShellPathW(const std::string& Path) {
  const std::wstring Long = FilePathW(Path);
  if (Long.rfind(L"\\\\?\\", 0) != 0) return Widen(Path);
  // A short form may be longer than the long one ("a b" is "AB~1"): the call says what it needs.
  std::vector<wchar_t> Buffer;
  DWORD Len = GetShortPathNameW(Long.c_str(), nullptr, 0);
  while (Len > Buffer.size()) {
    Buffer.resize(Len);
    Len = GetShortPathNameW(Long.c_str(), Buffer.data(), static_cast<DWORD>(Buffer.size()));
  }
  // No short form can be had, for example because the file does not exist.
  if (Len == 0) return Widen(Path);
  std::wstring Short(Buffer.data(), Len);
  if (Short.rfind(L"\\\\?\\UNC\\", 0) == 0)
    Short.replace(0, 8, L"\\\\");
  else if (Short.rfind(L"\\\\?\\", 0) == 0)
    Short.erase(0, 4);
  return Short.size() < MAX_PATH ? Short : Widen(Path);
}

std::string SysErrorMessage(DWORD Code) {
  wchar_t Buffer[256];
  DWORD Len = FormatMessageW(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ARGUMENT_ARRAY, nullptr,
      Code, 0, Buffer, static_cast<DWORD>(std::size(Buffer)), nullptr);
  while (Len > 0 && (Buffer[Len - 1] <= 32 || Buffer[Len - 1] == L'.')) --Len;
  return Narrow(std::wstring(Buffer, Len));
}

std::string UpperCase(std::string S) {
  // ASCII letters alone change, so the bytes of multi-byte UTF-8 characters pass through intact.
  for (char& C : S)
    if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 'a' + 'A');
  return S;
}

std::string AnsiUpperCase(std::string S) {
  if (!S.empty()) CharUpperBuffA(S.data(), static_cast<DWORD>(S.size()));
  return S;
}

static size_t AfterLastDelimiter(const std::string& FileName) {
  // C:\dir\a.txt gives 7 and C:a.txt gives 2. A forward slash does not count as a delimiter.
  const size_t Pos = FileName.find_last_of("\\:");
  return Pos == std::string::npos ? 0 : Pos + 1;
}

std::string ExtractFilePath(const std::string& FileName) {
  return FileName.substr(0, AfterLastDelimiter(FileName));
}

std::string ExtractFileName(const std::string& FileName) {
  return FileName.substr(AfterLastDelimiter(FileName));
}

std::string ExpandFileName(const std::string& FileName) {
  return Narrow(FullPathW(Widen(FileName)));
}

bool DirectoryExists(const std::string& Path) {
  const DWORD Attributes = GetFileAttributesW(FilePathW(Path).c_str());
  return Attributes != INVALID_FILE_ATTRIBUTES && (Attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool PathExists(const std::string& Path) { return GetFileAttributesW(FilePathW(Path).c_str()) != INVALID_FILE_ATTRIBUTES; }

bool SameText(const std::string& A, const std::string& B) {
  return CompareStringOrdinal(Widen(A).c_str(), -1, Widen(B).c_str(), -1, TRUE) == CSTR_EQUAL;
}

std::string ModuleFileName() {
  std::vector<wchar_t> Buffer(MAX_PATH);
  for (;;) {
    const DWORD Len = GetModuleFileNameW(nullptr, Buffer.data(), static_cast<DWORD>(Buffer.size()));
    // A full buffer means the name was cut: XP leaves it unterminated, later systems
    // report ERROR_INSUFFICIENT_BUFFER; either way, grow and ask again.
    if (Len == 0) return std::string();
    // A length of one less than the buffer is treated as possibly cut too, at the cost of another
    // round. The size doubles from 260 up to 66560, where the result is taken as it is.
    if (Len < Buffer.size() - 1 || Buffer.size() >= 65536) return Narrow(std::wstring(Buffer.data(), Len));
    Buffer.resize(Buffer.size() * 2);
  }
}

// Reads one parameter at P; returns where the next one may start.
static const char* NextParam(const char* P, std::string& Param) {
  Param.clear();
  while (*P && static_cast<unsigned char>(*P) <= ' ') ++P;
  bool Quoted = false;
  for (; *P; ++P) {
    // Quotes toggle the state and are dropped wherever they stand: a"b c"d gives ab cd. An
    // unclosed quote runs to the end of the text.
    if (*P == '"') {
      Quoted = !Quoted;
    } else if (!Quoted && static_cast<unsigned char>(*P) <= ' ') {
      break;
    } else {
      Param += *P;
    }
  }
  return P;
}

std::string ParamStrOf(const char* CommandLine, int Index) {
  std::string Param;
  const char* P = CommandLine ? CommandLine : "";
  for (int I = 0; I <= Index; ++I) {
    while (*P && static_cast<unsigned char>(*P) <= ' ') ++P;
    // Fewer than Index + 1 parameters exist. A quoted empty parameter gives the same empty string,
    // so callers cannot tell the two apart.
    if (!*P) return std::string();
    P = NextParam(P, Param);
  }
  return Param;
}

int ParamCountOf(const char* CommandLine) {
  std::string Param;
  int Count = -1;  // the program is not counted
  for (const char* P = CommandLine ? CommandLine : "";; ++Count) {
    while (*P && static_cast<unsigned char>(*P) <= ' ') ++P;
    if (!*P) return Count < 0 ? 0 : Count;
    P = NextParam(P, Param);
  }
}

// Index 0 asks the system for the program's path instead of trusting the command line's first
// word, which need not be a full path.
std::string ParamStr(int Index) {
  return Index == 0 ? ModuleFileName() : ParamStrOf(Narrow(GetCommandLineW()).c_str(), Index);
}
