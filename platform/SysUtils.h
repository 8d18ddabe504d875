#pragma once
// String, file-name and command-line routines over 8-bit strings in the system code page.
#include <windows.h>

#include <string>

// The system's text for an error code, trailing blanks, control characters and periods removed.
std::string SysErrorMessage(DWORD Code);
// Letters a to z only; every other byte unchanged.
std::string UpperCase(std::string S);
// The system's ANSI upper-casing (CharUpperBuffA) over the whole string.
std::string AnsiUpperCase(std::string S);
// Everything up to and including the last backslash or colon; empty when there is neither.
std::string ExtractFilePath(const std::string& FileName);
// Everything after the last backslash or colon.
std::string ExtractFileName(const std::string& FileName);
// GetFullPathNameA; the name unchanged if the system refuses it.
std::string ExpandFileName(const std::string& FileName);
// The running module's path as the system reports it, however long.
std::string ModuleFileName();
// Parameter Index of CommandLine: blanks and control characters separate, double quotes
// group and are dropped. Index 0 is the program as written; past the last, empty.
std::string ParamStrOf(const char* CommandLine, int Index);
// Of this process: 0 is the module's path, the rest come from GetCommandLineA.
std::string ParamStr(int Index);
