#include "installer/Worker.h"

#include <windows.h>

#include <algorithm>

#include "installer/ExitCodes.h"
#include "installer/Install.h"
#include "installer/Silent.h"
#include "installer/Texts.h"
#include "installer/Uninstall.h"
#include "pack/Components.h"
#include "platform/Forms.h"
#include "platform/MessageBox.h"
#include "platform/SysUtils.h"

namespace {

constexpr char WorkerSwitch[] = "/WORKER";
constexpr char QuietSwitch[] = "/QUIET";
constexpr char LogSwitch[] = "/LOG=";
constexpr char UninstallSwitch[] = "/UNINSTALL";

// A number from 0 to ComponentCount - 1, digits only; -1 for anything else.
int RowNumber(const std::string& Text) {
  if (Text.empty() || Text.size() > 2) return -1;
  int Row = 0;
  for (const char C : Text) {
    if (C < '0' || C > '9') return -1;
    Row = Row * 10 + (C - '0');
  }
  return Row < ComponentCount ? Row : -1;
}

// The worker has no window of its own, and the window it works for waits disabled: its boxes
// take the foreground, which the waiting process has allowed it.
void ShowInFront(const std::string& Message, uint32_t = 0) {
  ShowMessageBox(nullptr, Message, "Error", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace

bool SelectsWorker(const char* CommandLine) { return UpperCase(ParamStrOf(CommandLine, 1)) == WorkerSwitch; }

std::optional<TWorkerCommand> ParseWorkerCommand(const std::string& CommandLine) {
  const char* Line = CommandLine.c_str();
  const int Count = ParamCountOf(Line);
  if (UpperCase(ParamStrOf(Line, 1)) != WorkerSwitch || Count > 5) return std::nullopt;
  TWorkerCommand Command{ParamStrOf(Line, 2), {}};
  for (int I = 4; I <= Count; ++I) {
    const std::string Param = ParamStrOf(Line, I);
    if (UpperCase(Param) == QuietSwitch && !Command.Quiet)
      Command.Quiet = true;
    else if (UpperCase(Param.substr(0, 5)) == LogSwitch && Param.size() > 5 && Command.Log.empty())
      Command.Log = Param.substr(5);
    else
      return std::nullopt;
  }
  if (!DirectoryExists(Command.Dir)) return std::nullopt;
  const std::string List = ParamStrOf(Line, 3);
  Command.Uninstall = UpperCase(List) == UninstallSwitch;
  for (size_t Start = 0; !Command.Uninstall;) {
    const size_t End = std::min(List.find(',', Start), List.size());
    const int Row = RowNumber(List.substr(Start, End - Start));
    if (Row < 0 || std::count(Command.Rows.begin(), Command.Rows.end(), Row)) return std::nullopt;
    Command.Rows.push_back(Row);
    if (End == List.size()) break;
    Start = End + 1;
  }
  return Command;
}

std::string WorkerParameters(const TWorkerCommand& Command) {
  std::string Rows;
  for (const int Row : Command.Rows) Rows += (Rows.empty() ? "" : ",") + std::to_string(Row);
  return std::string(WorkerSwitch) + " \"" + Command.Dir + "\" " + (Command.Uninstall ? UninstallSwitch : Rows) +
         (Command.Quiet ? " /QUIET" : "") +
         (Command.Log.empty() ? "" : " \"" + std::string(LogSwitch) + Command.Log + "\"");
}

uint32_t RunWorker() {
  const std::optional<TWorkerCommand> Command = ParseWorkerCommand(Narrow(GetCommandLineW()));
  if (!Command) return exitBadCommandLine;
  if (Command->Quiet) return RunQuietWorker(*Command);
  if (Command->Uninstall) return RunUninstallWorker(*Command);
  try {
    // The pack is found again, not handed over: the worker trusts only what it checks itself.
    const std::unique_ptr<TZeroArchive> Archive = OpenCatalogue(InstallerPath(), ShowInFront);
    if (!Archive) {
      ShowInFront(DamagedText);
      return exitBadPack;
    }
    if (Archive->Files.Count() == 0) return exitNoPack;  // the catalogue has reported why
    return InstallComponents(*Archive, Command->Dir, Command->Rows) ? exitComplete : exitIncomplete;
  } catch (...) {
    Application.HandleException();
    return exitIncomplete;
  }
}
