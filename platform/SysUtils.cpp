#include "platform/SysUtils.h"

#include <vector>

std::string SysErrorMessage(DWORD Code) {
  char Buffer[256];
  DWORD Len = FormatMessageA(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ARGUMENT_ARRAY, nullptr,
      Code, 0, Buffer, sizeof Buffer, nullptr);
  while (Len > 0 && (static_cast<unsigned char>(Buffer[Len - 1]) <= 32 || Buffer[Len - 1] == '.')) --Len;
  return std::string(Buffer, Len);
}

std::string UpperCase(std::string S) {
  for (char& C : S)
    if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 'a' + 'A');
  return S;
}

std::string AnsiUpperCase(std::string S) {
  if (!S.empty()) CharUpperBuffA(S.data(), static_cast<DWORD>(S.size()));
  return S;
}

static size_t AfterLastDelimiter(const std::string& FileName) {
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
  std::vector<char> Buffer(MAX_PATH);
  for (;;) {
    const DWORD Len =
        GetFullPathNameA(FileName.c_str(), static_cast<DWORD>(Buffer.size()), Buffer.data(), nullptr);
    if (Len == 0) return FileName;
    if (Len < Buffer.size()) return std::string(Buffer.data(), Len);
    Buffer.resize(Len);  // Len is the size needed, terminator included
  }
}

std::string ModuleFileName() {
  std::vector<char> Buffer(MAX_PATH);
  for (;;) {
    const DWORD Len = GetModuleFileNameA(nullptr, Buffer.data(), static_cast<DWORD>(Buffer.size()));
    // A full buffer means the name was cut: XP leaves it unterminated, later systems
    // report ERROR_INSUFFICIENT_BUFFER; either way, grow and ask again.
    if (Len == 0) return std::string();
    if (Len < Buffer.size() - 1) return std::string(Buffer.data(), Len);
    if (Buffer.size() >= 65536) return std::string(Buffer.data(), Len);
    Buffer.resize(Buffer.size() * 2);
  }
}

// Reads one parameter at P; returns where the next one may start.
static const char* NextParam(const char* P, std::string& Param) {
  Param.clear();
  while (*P && static_cast<unsigned char>(*P) <= ' ') ++P;
  bool Quoted = false;
  for (; *P; ++P) {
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
    if (!*P) return std::string();
    P = NextParam(P, Param);
  }
  return Param;
}

std::string ParamStr(int Index) {
  return Index == 0 ? ModuleFileName() : ParamStrOf(GetCommandLineA(), Index);
}
