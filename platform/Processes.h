#pragma once
// Which file a process runs. This program holds its own file from its start, sharing reads
// alone, so that nobody can rename, replace or change it while it runs: a process started from
// that file's path then runs that very file, and is checked to, by the file's identity (volume
// and index) rather than by a name that another program could have changed in between.
#include <windows.h>

#include <string>

// Opens this process's own file so, once; later calls only say whether it is held. False when it
// cannot be (another program has it open for writing or removal). MayMove: the file may still be
// renamed (an uninstaller moves its own running file out of the folder it removes); it is the
// same file, by its identity, wherever it goes.
bool HoldOwnImage(bool MayMove = false);
// Where the held file is now, in plain form ("C:\..." or "\\server\share\..."); empty while none
// is held.
std::string OwnImagePath();
// True when Process (a handle with PROCESS_QUERY_LIMITED_INFORMATION) runs the held file. False
// while none is held, or when the system does not say which file the process runs.
bool RunsOwnImage(HANDLE Process);

// True while a process runs the program file Exe, found in one of two ways: a process whose image
// is that file, among those this process may ask (an administrator's or SYSTEM's: every one; a
// user's: their own), or the sharing violation that opening a running program for writing gives,
// where this process may open it so. A process it may not ask, or a file it may not open, tells
// nothing either way. False when there is no such file.
bool ProgramRuns(const std::string& Exe);
