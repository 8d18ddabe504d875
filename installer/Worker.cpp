#include "installer/Worker.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "installer/ExitCodes.h"
#include "installer/Install.h"
#include "installer/Language.h"
#include "installer/Silent.h"
#include "installer/Texts.h"
#include "installer/Uninstall.h"
#include "pack/Components.h"
#include "platform/Forms.h"
#include "platform/MessageBox.h"
#include "platform/Processes.h"
#include "platform/SysUtils.h"

namespace {

constexpr char WorkerSwitch[] = "/WORKER";
constexpr char QuietSwitch[] = "/QUIET";
constexpr char PipeSwitch[] = "/PIPE=";
constexpr char UninstallSwitch[] = "/UNINSTALL";
constexpr size_t HexLength = 32;  // of the channel's id and of its secret

bool IsHex(const std::string& Text) {
  return Text.size() == HexLength && Text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Where Dir's levels start: after "C:\" or "\\server\share\"; 0 when it is neither.
size_t LevelsStart(const std::string& Dir) {
  const auto Letter = [](char C) { return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z'); };
  if (Dir.size() >= 3 && Letter(Dir[0]) && Dir[1] == ':' && Dir[2] == '\\') return 3;
  if (Dir.rfind("\\\\", 0) != 0) return 0;
  const size_t Server = Dir.find('\\', 2), Share = Server == std::string::npos ? Server : Dir.find('\\', Server + 1);
  return Server > 2 && Share != std::string::npos && Share > Server + 1 ? Share + 1 : 0;
}

// A folder as only one folder can be named: full, each level a name (no empty one, no "." or
// "..", none ending in a dot or a blank, which the system drops), no character that a name may
// not hold, and a backslash at the end.
bool NormalFolder(const std::string& Dir) {
  const size_t Start = LevelsStart(Dir);
  if (!Start || Dir.back() != '\\') return false;
  // The server and the share of a UNC path are levels too: "\\.\" names no share.
  size_t Level = Start == 3 ? 3 : 2;  // where the level being read starts
  for (size_t At = Level; At < Dir.size(); ++At) {
    const char C = Dir[At];
    if (static_cast<unsigned char>(C) < 32 || strchr("/:*?\"<>|", C)) return false;
    if (C != '\\') continue;
    if (At == Level || Dir[At - 1] == '.' || Dir[At - 1] == ' ') return false;
    Level = At + 1;
  }
  return true;
}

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
  ShowMessageBox(nullptr, Message, Text(txError), MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace

bool SelectsWorker(const char* CommandLine) { return UpperCase(ParamStrOf(CommandLine, 1)) == WorkerSwitch; }

std::optional<TWorkerCommand> ParseWorkerCommand(const std::string& CommandLine) {
  const char* Line = CommandLine.c_str();
  const int Count = ParamCountOf(Line);
  if (UpperCase(ParamStrOf(Line, 1)) != WorkerSwitch || Count > 6) return std::nullopt;
  TWorkerCommand Command{ParamStrOf(Line, 2), {}};
  bool Speaks = false;
  for (int I = 4; I <= Count; ++I) {
    const std::string Param = ParamStrOf(Line, I);
    const std::optional<std::string> Lang = LangParameter(Param);
    const std::optional<TLanguage> Language = Lang ? LanguageOfCode(*Lang) : std::nullopt;
    const size_t Dot = Param.find('.');
    if (Language && !Speaks) {
      Command.Language = *Language;
      Speaks = true;
    } else if (UpperCase(Param) == QuietSwitch && !Command.Quiet) {
      Command.Quiet = true;
    } else if (UpperCase(Param.substr(0, 6)) == PipeSwitch && Command.Pipe.empty() && Dot != std::string::npos &&
               IsHex(Param.substr(6, Dot - 6)) && IsHex(Param.substr(Dot + 1))) {
      Command.Pipe = Param.substr(6, Dot - 6);
      Command.Secret = Param.substr(Dot + 1);
    } else {
      return std::nullopt;
    }
  }
  if (!NormalFolder(Command.Dir)) return std::nullopt;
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
         (Command.Pipe.empty() ? "" : " " + std::string(PipeSwitch) + Command.Pipe + "." + Command.Secret) +
         (Command.Language == lgEnglish ? "" : std::string(" /LANG=") + CodeOf(Command.Language));
}

std::wstring WorkerPipeName(const std::string& Id) { return L"\\\\.\\pipe\\LngPack-" + Widen(Id); }

bool RootReachable(const std::string& Dir) { return DirectoryExists(Dir.substr(0, LevelsStart(Dir))); }

uint32_t RunWorker() {
  // Before anything is read: what this process reads of its own file (a bundle's pack) is then
  // the file it runs, which its caller checks again.
  if (!HoldOwnImage()) return exitIncomplete;
  const std::optional<TWorkerCommand> Command = ParseWorkerCommand(Narrow(GetCommandLineW()));
  if (!Command) return exitBadCommandLine;
  if (Command->Quiet) return RunQuietWorker(*Command);
  if (!DirectoryExists(Command->Dir)) return RootReachable(Command->Dir) ? exitBadCommandLine : exitIncomplete;
  SetRunLanguage(Command->Language);
  if (Command->Uninstall) return RunUninstallWorker(*Command);
  try {
    // The pack is found again, not handed over: the worker trusts only what it checks itself.
    const std::unique_ptr<TZeroArchive> Archive = OpenCatalogue(InstallerPath(), ReporterOf<ShowInFront>());
    if (!Archive) {
      ShowInFront(Text(txDamaged));
      return exitBadPack;
    }
    // The catalogue has reported either.
    if (Archive->ArchiveName.empty()) return exitNoPack;
    if (Archive->Files.Count() == 0) return exitBadPack;
    return InstallComponents(*Archive, Command->Dir, Command->Rows) ? exitComplete : exitIncomplete;
  } catch (...) {
    Application.HandleException();
    return exitIncomplete;
  }
}
