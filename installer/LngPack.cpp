#include <windows.h>

#include "installer/Language.h"
#include "installer/LngMain.h"
#include "installer/Silent.h"
#include "installer/Uninstall.h"
#include "installer/Worker.h"
#include "platform/Forms.h"
#include "platform/Processes.h"
#include "platform/SysUtils.h"

#ifndef LOAD_LIBRARY_SEARCH_SYSTEM32
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#endif

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // Installers run from download folders: a DLL planted there must never be loaded. Looked up
  // by name, since Windows 7 has the call only with its update KB2533623.
  using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
  if (const FARPROC Proc = GetProcAddress(GetModuleHandleA("kernel32.dll"), "SetDefaultDllDirectories"))
    reinterpret_cast<SetDefaultDllDirectoriesFn>(reinterpret_cast<void (*)()>(Proc))(
        LOAD_LIBRARY_SEARCH_SYSTEM32);

  // This program's own file stays as it is while it runs: the worker it may start is this file.
  // An uninstall, or its worker, moves that file out of the folder it removes, last.
  HoldOwnImage(SelectsRemoval(GetCommandLineA()));
  // What an earlier uninstall could not remove while it ran, the next start removes.
  SweepRemovedUninstallers();

  // Unattended, no window is ever made, so that not even a failure can show one.
  const std::string CommandLine = Narrow(GetCommandLineW());
  if (SelectsUnattended(CommandLine)) return static_cast<int>(RunUnattended(CommandLine));
  // The worker has no window: it installs, and its exit code says how that went.
  if (SelectsWorker(GetCommandLineA())) return static_cast<int>(RunWorker());

  // The window speaks the user's language or the one /LANG= names; /MAKE, the pack authors'
  // tool, stays English.
  SetRunLanguage(SelectsBuilding(GetCommandLineA()) ? lgEnglish : WindowLanguage(CommandLine));
  try {
    Application.Initialize();
    TxForm xForm;
    Application.Run(xForm);
  } catch (...) {
    Application.HandleException();
  }
  return 0;
}
