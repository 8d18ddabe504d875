#pragma once
// String, file-name and command-line routines.
//
// Paths and the texts shown to the user are UTF-8 here, so that a folder named in any script
// comes through whole; each Win32 call takes them as UTF-16 (Widen) and gives them back
// (Narrow). Member names and the lines of the list file stay bytes in the system code page,
// as packs and lists in the field hold them: FromAnsi reads them where they join a folder or
// a message. Letters a to z, digits and the usual punctuation read the same either way.
#include <windows.h>

#include <string>

std::wstring Widen(const std::string& Utf8);
std::string Narrow(const std::wstring& Wide);
// Bytes in the system code page (CP_ACP), as UTF-8.
std::string FromAnsi(const std::string& Bytes);
// What the wide file calls take for Path: Path itself while its full form is short enough for
// every call, which keeps the system's own reading of a name; else the full form as "\\?\"
// (or "\\?\UNC\") path, which Win32 takes at any length without changing it.
std::wstring FilePathW(const std::string& Path);
// What the shell and the start of a program take for Path, which know no "\\?\" form: Path
// itself while it is short enough; else its short (8.3) form, where the volume keeps one and it
// is short enough. Otherwise Path itself, which the shell then refuses.
std::wstring ShellPathW(const std::string& Path);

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
// GetFullPathNameW; the name unchanged if the system refuses it.
std::string ExpandFileName(const std::string& FileName);
// True when Path names a folder (a link to one included).
bool DirectoryExists(const std::string& Path);
// True when anything stands at Path: a file, a folder, a link.
bool PathExists(const std::string& Path);
// A and B the same but for letter case, as the file system compares names.
bool SameText(const std::string& A, const std::string& B);
// The running module's path as the system reports it, however long.
std::string ModuleFileName();
// Parameter Index of CommandLine: blanks and control characters separate, double quotes
// group and are dropped. Index 0 is the program as written; past the last, empty.
std::string ParamStrOf(const char* CommandLine, int Index);
// How many parameters CommandLine holds after the program, empty ones ("") included.
int ParamCountOf(const char* CommandLine);
// Of this process: 0 is the module's path, the rest come from GetCommandLineW.
std::string ParamStr(int Index);
