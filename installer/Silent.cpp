#include "installer/Silent.h"

#include <windows.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "Version.h"
#include "installer/Entry.h"
#include "installer/ExitCodes.h"
#include "installer/Install.h"
#include "installer/Language.h"
#include "installer/Log.h"
#include "installer/Rights.h"
#include "installer/Texts.h"
#include "installer/Uninstall.h"
#include "installer/Worker.h"
#include "pack/Components.h"
#include "platform/MessageBox.h"
#include "platform/SysUtils.h"

namespace {

enum TMode { mdWindow, mdSilent, mdVerySilent, mdHelp };

enum TOption { opMode, opUninstall, opComponents, opDir, opLog, opLang, opIgnored, opHelp };
enum TValue { vaNone, vaRequired, vaOptional };  // after "=": none, one, either

struct TSwitchDef {
  const char* Name;  // upper case, after its "/" or "-"
  TOption Option;
  TValue Value;
  TMode Mode;        // the mode it selects as the first parameter, else mdWindow
  const char* Help;  // its line in the help box, after the switch
};

// Scripts written for other installers pass the three that have no effect here as well.
// clang-format off
constexpr TSwitchDef Switches[] = {
  // name               option        value       mode          help
  {"VERYSILENT",        opMode,       vaNone,     mdVerySilent, "\tnothing shows; a folder that needs administrator rights: 740"},
  {"SILENT",            opMode,       vaNone,     mdSilent,     "\tthe same, but Windows asks for those rights"},
  {"UNINSTALL",         opUninstall,  vaNone,     mdWindow,     "\tfirst, before the others: removes the pack, run from Larkpost's folder"},
  {"COMPONENTS",        opComponents, vaRequired, mdWindow,     "=LIST\tcomma-separated, or all; without it the interface"},
  {"DIR",               opDir,        vaRequired, mdWindow,     "=FOLDER\tLarkpost's folder, in place of the registry's"},
  {"LOG",               opLog,        vaOptional, mdWindow,     "[=FILE]\ta new log in the temporary folder, or FILE appended to"},
  {"LANG",              opLang,       vaRequired, mdWindow,     "=CODE\tthe window's language (de, fr, pt-BR, ...): checked, no effect"},
  {"SUPPRESSMSGBOXES",  opIgnored,    vaNone,     mdWindow,     "\taccepted, no effect"},
  {"NORESTART",         opIgnored,    vaNone,     mdWindow,     "\taccepted, no effect"},
  {"SP-",               opIgnored,    vaNone,     mdWindow,     "\taccepted, no effect"},
  {"HELP",              opHelp,       vaNone,     mdHelp,       "\tthis help"},
  {"?",                 opHelp,       vaNone,     mdHelp,       "\tthis help"},
};
// clang-format on

// One parameter: "/" or "-", a name, and what follows a "=".
struct TParam {
  const TSwitchDef* Switch = nullptr;  // none: no switch of the table
  bool HasValue = false;
  std::string Value;
};

TParam ReadParam(const std::string& Param) {
  TParam P;
  if (Param.size() < 2 || (Param[0] != '/' && Param[0] != '-')) return P;
  const size_t Equals = Param.find('=');
  const std::string Name = UpperCase(Param.substr(1, Equals == std::string::npos ? std::string::npos : Equals - 1));
  for (const TSwitchDef& S : Switches)
    if (Name == S.Name) P.Switch = &S;
  P.HasValue = Equals != std::string::npos;
  if (P.HasValue) P.Value = Param.substr(Equals + 1);
  return P;
}

bool IsUninstall(const TParam& P) { return P.Switch && P.Switch->Option == opUninstall && !P.HasValue; }

// The mode: the first parameter's, or after /UNINSTALL the second's.
TMode ModeOf(const std::string& CommandLine) {
  TParam First = ReadParam(ParamStrOf(CommandLine.c_str(), 1));
  if (IsUninstall(First)) {
    First = ReadParam(ParamStrOf(CommandLine.c_str(), 2));
    if (First.Switch && First.Switch->Option != opMode) return mdWindow;
  }
  return First.Switch && !First.HasValue ? First.Switch->Mode : mdWindow;
}

// What the command line asks for.
struct TRequest {
  TMode Mode = mdWindow;
  bool Uninstall = false;            // /UNINSTALL came first
  std::string Wrong;                 // what makes it a bad command line; empty: nothing
  std::vector<bool> Named = std::vector<bool>(ComponentCount);  // rows named in /COMPONENTS
  bool Components = false;           // /COMPONENTS was given
  bool All = false;                  // ... with "all"
  std::optional<std::string> Dir;    // /DIR's folder
  std::optional<std::string> Log;    // /LOG: an empty path for a new file in the temporary folder
};

std::string Trimmed(const std::string& S) {
  const size_t First = S.find_first_not_of(" \t");
  return First == std::string::npos ? std::string() : S.substr(First, S.find_last_not_of(" \t") - First + 1);
}

// What is wrong with List: a name that is no component, or none at all; empty when nothing is.
std::string ReadComponents(const std::string& List, TRequest& R) {
  R.Components = true;
  bool Any = false;
  for (size_t At = 0; At <= List.size();) {
    const size_t End = std::min(List.find(',', At), List.size());
    const std::string Item = Trimmed(List.substr(At, End - At));
    const std::string Name = UpperCase(Item);
    At = End + 1;
    if (Name.empty()) continue;
    Any = true;
    if (Name == "ALL") {
      R.All = true;
      continue;
    }
    int Found = -1;
    for (int Row = 0; Row < ComponentCount; ++Row)
      if (Name == UpperCase(ComponentTable[Row].Key)) Found = Row;
    if (Found < 0) return "unknown component " + Item;
    R.Named[static_cast<size_t>(Found)] = true;
  }
  return Any ? std::string() : "no component named: /COMPONENTS=" + List;
}

TRequest ReadRequest(const std::string& CommandLine) {
  TRequest R;
  R.Mode = ModeOf(CommandLine);
  R.Uninstall = IsUninstall(ReadParam(ParamStrOf(CommandLine.c_str(), 1)));
  // Where the mode switch may stand: first, or after /UNINSTALL.
  const int ModeAt = R.Uninstall ? 2 : 1;
  const int Count = ParamCountOf(CommandLine.c_str());
  for (int I = 1; I <= Count; ++I) {
    const std::string Param = ParamStrOf(CommandLine.c_str(), I);
    const TParam P = ReadParam(Param);
    const TSwitchDef* S = P.Switch;
    // The first fault is the one told; the switches after it still count, so that a log they
    // ask for can say what was wrong.
    std::string Wrong;
    if (!S || (S->Option == opMode && I != ModeAt) || (S->Option == opUninstall && I > 1)) {
      Wrong = "unknown switch " + Param;
    } else if (R.Uninstall && (S->Option == opComponents || S->Option == opDir)) {
      // The uninstaller removes what its own folder's record names, all of it.
      Wrong = "not with /UNINSTALL: " + Param;
    } else if ((S->Value == vaNone && P.HasValue) || (S->Value == vaRequired && !P.HasValue) ||
               (P.HasValue && Trimmed(P.Value).empty())) {
      Wrong = P.HasValue && S->Value == vaNone ? "a value where none belongs: " + Param : "no value: " + Param;
    } else if (S->Option == opHelp) {
      // Nobody may be there to answer its box: only the first parameter asks for it.
      if (I > 1) Wrong = "help only as the first parameter: " + Param;
    } else if (S->Option == opComponents) {
      Wrong = ReadComponents(P.Value, R);
    } else if (S->Option == opDir) {
      R.Dir = P.Value;
    } else if (S->Option == opLog) {
      R.Log = P.Value;
    } else if (S->Option == opLang && !LanguageOfCode(P.Value)) {
      Wrong = "unknown language " + Param;
    }
    if (R.Wrong.empty()) R.Wrong = Wrong;
  }
  return R;
}

std::string HelpText() {
  std::string Text = "LngPack.exe /VERYSILENT or /SILENT, then any of the others, in any order and letter case, "
                     "with / or -; to remove the pack, /UNINSTALL before them:\r\n\r\n";
  for (const TSwitchDef& S : Switches) Text += std::string("/") + S.Name + S.Help + "\r\n";
  Text += "\r\nComponents: all";
  for (const TComponentDef& C : ComponentTable) Text += std::string(", ") + C.Key;
  Text += "\r\n\r\nExit codes:\r\n";
  for (const TExitCodeDef& E : ExitCodeTable) Text += std::to_string(E.Code) + "\t" + E.Meaning + "\r\n";
  return Text;
}

// Removal: the code of an uninstall, told in its own words where it has them.
const char* MeaningOf(uint32_t Code, bool Removal = false) {
  if (Removal)
    for (const TExitCodeDef& E : RemovalCodeTable)
      if (E.Code == Code) return E.Meaning;
  for (const TExitCodeDef& E : ExitCodeTable)
    if (E.Code == Code) return E.Meaning;
  return "";
}

// A failure as the window's box would say it, and the Windows error behind it.
void LogFailure(TLog& Log, const std::string& Message, uint32_t Error) {
  Log.Line(Error ? Message + " (error " + std::to_string(Error) + ": " + SysErrorMessage(Error) + ")" : Message);
}

int64_t FileSize(const std::string& Path) {
  WIN32_FILE_ATTRIBUTE_DATA Data;
  if (!GetFileAttributesExW(FilePathW(Path).c_str(), GetFileExInfoStandard, &Data)) return -1;
  return static_cast<int64_t>(Data.nFileSizeHigh) << 32 | Data.nFileSizeLow;
}

// The client, its folder from /DIR (its program there by its usual name) or as the window's
// start-up finds it; none when there is no usable folder, which the log then says.
std::optional<TClient> FindTarget(const TRequest& R, TLog& Log) {
  if (R.Dir) {
    std::string Dir = ExpandFileName(*R.Dir);
    if (Dir.back() != '\\') Dir += '\\';
    if (!DirectoryExists(Dir)) {
      Log.Line("folder: " + Dir + " (from /DIR) is no folder");
      return std::nullopt;
    }
    Log.Line("folder: " + Dir + " (from /DIR)");
    return TClient{Dir + "Larkpost.exe", Dir};
  }
  std::optional<TClient> Client;
  try {
    Client = FindClient();
  } catch (const std::exception& E) {
    Log.Line(std::string("the registry value \"EXE path\": ") + E.what());
    return std::nullopt;
  }
  if (!Client) {
    Log.Line(EnglishText(txNotInstalled));
    return std::nullopt;
  }
  Log.Line("folder: " + Client->Dir + " (from the registry)");
  return Client;
}

// The rows to install, in table order: those named, every offered one for "all", else those the
// window ticks at start. None, with the reason in the log, when the pack cannot serve the choice.
std::optional<std::vector<int>> ChosenRows(const TRequest& R, const TZeroArchive& Archive, TLog& Log) {
  std::vector<int> Rows;
  for (int Row = 0; Row < ComponentCount; ++Row) {
    const TComponentDef& C = ComponentTable[Row];
    const bool Offered = HoldsAny(Archive, std::span(C.Members, static_cast<size_t>(C.Count)));
    const bool Named = R.Named[static_cast<size_t>(Row)];
    if (Named && !Offered) {
      Log.Line(std::string("component ") + C.Key + " (" + C.Name + ") is not in the pack");
      return std::nullopt;
    }
    if (Offered && (Named || R.All || (!R.Components && C.Box.Ticked))) Rows.push_back(Row);
  }
  if (Rows.empty()) {
    Log.Line("the pack holds none of the chosen components");
    return std::nullopt;
  }
  ForEachComponent(&TComponentDef::InstallOrder, [&](int Row) {
    if (std::find(Rows.begin(), Rows.end(), Row) != Rows.end())
      Log.Line(std::string("component: ") + ComponentTable[Row].Name);
  });
  return Rows;
}

// The catalogue of the pack, as the start-up opens it, each failure in the log; none, with
// the exit code in Code, when there is nothing to install from.
std::unique_ptr<TZeroArchive> OpenPack(TLog& Log, uint32_t& Code) {
  const std::string Installer = InstallerPath();
  // The reporter stays with the catalogue for the members' failures: it holds nothing of this
  // function's.
  auto Archive = OpenCatalogue(Installer,
                               [&Log](const std::string& Message, uint32_t Error) { LogFailure(Log, Message, Error); });
  if (!Archive) {
    Log.Line("pack: carried in " + Installer + ", which fails its check");
    Log.Line(EnglishText(txDamaged));
    Code = exitBadPack;
    return nullptr;
  }
  // Later reports are the members', which the run goes on past.
  Archive->OnWritten = [&Log](const std::string& Path, const TFileStamp&) { Log.Line("written: " + Path); };
  if (Archive->ArchiveName.empty()) {  // it could not be opened, which the log now says
    Code = exitNoPack;
    return nullptr;
  }
  Log.Line("pack: " + Archive->ArchiveName + ", " + std::to_string(FileSize(Archive->ArchiveName)) + " bytes" +
           (Archive->ArchiveName == Installer ? ", carried in the installer, its check passed" : ""));
  if (Archive->Files.Count() == 0) {
    Log.Line("the pack holds no member");
    Code = exitBadPack;
    return nullptr;
  }
  return Archive;
}

// The window's extraction and its last box. Advise: this process has no administrator rights,
// so the incomplete text's advice holds.
uint32_t InstallRows(TZeroArchive& Archive, const std::string& Dir, const std::vector<int>& Rows, bool Advise,
                     bool Machine, TLog& Log) {
  const bool Complete = InstallComponents(Archive, Dir, Rows, Machine);
  Log.Line(Complete ? std::string(EnglishText(txCompletion))
                    : std::string(EnglishText(txIncomplete)) + (Advise ? EnglishText(txRunAsAdministrator) : ""));
  return Complete ? exitComplete : exitIncomplete;
}

// A folder that needs administrator rights this process does not have: /VERYSILENT gives up,
// /SILENT has the worker install through Windows' consent prompt, and hands on its outcome once
// it is checked against Archive's pack.
// The uninstall's worker (Command.Uninstall) has no Archive: what it removed is not the pack's to
// check.
uint32_t InstallByWorker(const TRequest& R, TWorkerCommand Command, const TZeroArchive* Archive, TLog& Log) {
  const char* What = Command.Uninstall ? "the uninstaller" : "the installer";
  Log.Line("folder: " + Command.Dir + " needs administrator rights");
  if (R.Mode == mdVerySilent) return exitNeedsRights;
  Log.Line(std::string("starting ") + What + " with administrator rights");
  // The worker's lines come through this process, which alone opens the log.
  // Without that channel the worker still installs; only its lines are missing from the log.
  TWorkerChannel Channel(Log);
  const bool Channeled = !Log.Path().empty() && Channel.Open(Command);
  if (!Log.Path().empty() && !Channeled)
    LogFailure(Log, "no channel for the worker's lines", GetLastError());
  const TWorkerStart Worker = StartWorker(Command, nullptr, Channeled ? &Channel : nullptr);
  if (Channel.Refused()) Log.Line("another process came to the worker's channel, and was turned away");
  if (Worker.Foreign) Log.Line("the process started is not this installer: no outcome");
  if (Worker.Error == ERROR_CANCELLED) {
    Log.Line("the consent prompt was declined");
    return exitDeclined;
  }
  if (Worker.Error != ERROR_SUCCESS) {
    LogFailure(Log, EnglishText(Command.Uninstall ? txUninstallNoRights : txNoRights), Worker.Error);
    return exitNeedsRights;
  }
  Log.Line(std::string(What) + " with administrator rights ended with " + std::to_string(Worker.ExitCode));
  if (Worker.ExitCode == exitComplete && Archive &&
      !VerifyInstalled(*Archive, Command.Dir, Command.Rows,
                       [&Log](const std::string& Path) { Log.Line("not in place with the pack's bytes: " + Path); })) {
    Log.Line(EnglishText(txIncomplete));
    return exitIncomplete;
  }
  // A code of none of the run's meanings (a worker that crashed or was ended) says only that the
  // run did not finish: incomplete, as the window takes it; what is written is whole. So does a
  // worker's bad command line, which is this process's making, not the caller's: the worker has
  // said above why it refused it (a folder gone meanwhile, say).
  return *MeaningOf(Worker.ExitCode) && Worker.ExitCode != exitBadCommandLine ? Worker.ExitCode : exitIncomplete;
}

// The window's run, from its start-up to its end, each box's text in the log instead.
uint32_t Install(const TRequest& R, TLog& Log) {
  const std::optional<TClient> Client = FindTarget(R, Log);
  if (!Client) return exitNotInstalled;
  const std::string& Dir = Client->Dir;
  uint32_t Code = exitComplete;
  const std::unique_ptr<TZeroArchive> Archive = OpenPack(Log, Code);
  if (!Archive) return Code;
  const std::optional<std::vector<int>> Rows = ChosenRows(R, *Archive, Log);
  if (!Rows) return exitBadPack;

  // Once, without waiting: nobody is there to quit the client.
  if (ClientRunning(Client->ExePath)) {
    Log.Line(EnglishText(txRunning));
    return exitClientRunning;
  }
  const bool Elevated = RunsElevated();
  // A folder given to a run with the rights of the machine: a deployment for every user of it.
  const bool Machine = Elevated && R.Dir;
  const uint32_t Outcome = !Elevated && ProbeFolders(Dir, *Rows) == TFolderAccess::Denied
                               ? InstallByWorker(R, {Dir, *Rows, true}, Archive.get(), Log)
                               : InstallRows(*Archive, Dir, *Rows, !Elevated, Machine, Log);
  // Whoever wrote the files, the entry is this process's to write, from the record they left.
  if (const uint32_t Error = EnterRecordedRun(Dir, Machine))
    LogFailure(Log, std::string("the Uninstall entry in ") + (Machine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER") +
                        " could not be written",
               Error);
  return Outcome;
}

// The uninstall without a box: the record found and the removal told in the log.
class TLogDoor : public TUninstallDoor {
public:
  TLogDoor(const TRequest& R, TLog& Log) : R(R), Log(Log) {}
  void Tell(const std::string& Text, bool) override { Log.Line(Text); }
  bool Confirm(const std::string& Dir, const TRecord& Record) override {
    Log.Line("folder: " + Dir + " (the uninstaller's)");
    for (const std::string& Key : Record.Components)
      if (const int Row = ComponentRow(Key); Row >= 0) Log.Line(std::string("component: ") + ComponentTable[Row].Name);
    return true;
  }
  // Once, without waiting: nobody is there to quit the client.
  bool RetryClient() override {
    Log.Line(EnglishText(txUninstallRunning));
    return false;
  }
  uint32_t ByWorker(const TWorkerCommand& Command) override {
    TWorkerCommand Quiet = Command;
    Quiet.Quiet = true;
    return InstallByWorker(R, Quiet, nullptr, Log);
  }

private:
  const TRequest& R;
  TLog& Log;
};

uint32_t Uninstall(const TRequest& R, TLog& Log) {
  TLogDoor Door(R, Log);
  return ::Uninstall(Door, UninstallerDir());
}

// What is logged before anything else.
void LogHead(TLog& Log, const std::string& CommandLine) {
  Log.Line("LngPack " LNGPACK_VERSION_TEXT ", unattended");
  Log.Line("command line: " + CommandLine);
}

// Runs Body and logs the exit code it gives, once a log is open. Only a failure of the system
// itself, such as exhausted memory, raises: the run ends as incomplete, and nothing shows.
template <typename Fn>
uint32_t Guarded(TLog& Log, const bool& Removal, Fn Body) noexcept {
  uint32_t Code = exitIncomplete;
  try {
    try {
      Code = Body();
    } catch (const std::exception& E) {
      Log.Line(std::string("stopped: ") + E.what());
    } catch (...) {
      Log.Line("stopped");
    }
    Log.Line("exit code " + std::to_string(Code) + ": " + MeaningOf(Code, Removal));
  } catch (...) {
  }
  return Code;
}

// Windows' own boxes (no disk in a drive, a program that stopped working) would wait for nobody.
void SilenceSystemBoxes() { SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX); }

}  // namespace

bool SelectsUnattended(const std::string& CommandLine) {
  return ModeOf(CommandLine) != mdWindow || IsUninstall(ReadParam(ParamStrOf(CommandLine.c_str(), 1)));
}

uint32_t RunUnattended(const std::string& CommandLine) noexcept {
  SilenceSystemBoxes();
  TLog Log;
  bool Removal = false;
  return Guarded(Log, Removal, [&]() -> uint32_t {
    const TRequest R = ReadRequest(CommandLine);
    Removal = R.Uninstall;
    // The uninstall's window door shows its boxes, in the window's language; given anything it
    // does not take, the help.
    if (R.Uninstall && R.Mode == mdWindow && R.Wrong.empty()) {
      SetRunLanguage(WindowLanguage(CommandLine));
      return UninstallWithBoxes();
    }
    if (R.Mode == mdHelp || (R.Uninstall && R.Mode == mdWindow)) {
      ShowMessageBox(nullptr, HelpText(), "Larkpost Language Pack", MB_OK | MB_ICONINFORMATION);
      return R.Mode == mdHelp ? exitComplete : exitBadCommandLine;
    }
    if (R.Log && !(R.Log->empty() ? Log.OpenNew() : Log.OpenAppending(*R.Log))) return exitBadCommandLine;
    LogHead(Log, CommandLine);
    if (R.Wrong.empty()) return R.Uninstall ? Uninstall(R, Log) : Install(R, Log);
    Log.Line("bad command line: " + R.Wrong);
    return exitBadCommandLine;
  });
}

uint32_t RunQuietWorker(const TWorkerCommand& Command) noexcept {
  SilenceSystemBoxes();
  TLog Log;
  const bool Removal = Command.Uninstall;
  return Guarded(Log, Removal, [&]() -> uint32_t {
    // The log is its caller's, reached through the caller: this process opens no file it is named.
    if (!Command.Pipe.empty() && !Log.OpenChannel(Command.Pipe, Command.Secret)) return exitIncomplete;
    Log.Line("LngPack " LNGPACK_VERSION_TEXT ", worker");
    // Its parameters as data, not its command line; the caller has logged the components.
    Log.Line("worker: folder " + Command.Dir);
    if (!DirectoryExists(Command.Dir)) {
      if (RootReachable(Command.Dir)) {
        Log.Line("bad command line: no folder " + Command.Dir);
        return exitBadCommandLine;
      }
      LogFailure(Log, "the folder is out of the worker's reach: " + Command.Dir,
                 GetLastError());
      return exitIncomplete;
    }
    if (Command.Uninstall) {
      const TRequest Nothing;  // a worker starts no worker
      TLogDoor Door(Nothing, Log);
      return UninstallIn(Command.Dir, Door);
    }
    uint32_t Code = exitComplete;
    // The pack is found and checked again, not taken from the caller.
    const std::unique_ptr<TZeroArchive> Archive = OpenPack(Log, Code);
    return Archive ? InstallRows(*Archive, Command.Dir, Command.Rows, false, false, Log) : Code;
  });
}
