// pcktool: lists, checks, builds and extracts language packs as the installer reads and writes
// them.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "pcktool/Bundle.h"
#include "pcktool/PackFiles.h"
#include "pcktool/Progress.h"

namespace fs = std::filesystem;

namespace {

enum TStatus { Ok = 0, Failed = 1, Usage = 2 };

// A pack that cannot be read at all: the same status as a usage error.
struct TUnreadable : TToolError {
  using TToolError::TToolError;
};

void Error(const std::string& Message) { std::fprintf(stderr, "pcktool: %s\n", Message.c_str()); }

// A JSON string whose code points U+0000 to U+00FF are Bytes' values one to one, so that every
// byte of a name shows and comes back. Written here rather than through a JSON library: a pack
// may hold a great many names, and this is all the document needs.
std::string JsonString(std::string_view Bytes) {
  static const char Hex[] = "0123456789abcdef";
  std::string S = "\"";
  for (const unsigned char C : Bytes) {
    if (C == '"' || C == '\\') {
      S += '\\';
      S += static_cast<char>(C);
    } else if (C < 0x20) {
      S += "\\u00";
      S += Hex[C >> 4];
      S += Hex[C & 15];
    } else if (C < 0x80) {
      S += static_cast<char>(C);
    } else {
      S += static_cast<char>(0xC0 | C >> 6);
      S += static_cast<char>(0x80 | (C & 0x3F));
    }
  }
  return S + "\"";
}

struct TOpenPack {
  TPackReader Reader;
  TPackListing Listing;
};

// The one place where list, check and extract open their PACK: a pack that cannot be read, or
// a file that is no pack, ends the run with status 2 before anything is written.
TOpenPack OpenAndList(const std::string& Name) {
  try {
    TOpenPack P{OpenPack(Name), {}};
    P.Listing = ListPackFile(P.Reader);
    const std::string Why = NotAPack(P.Listing);
    if (!Why.empty()) throw TToolError(P.Reader.Shown + " is not a pack: " + Why);
    return P;
  } catch (const TToolError& E) {
    throw TUnreadable(E.what());
  }
}

void Print(const std::string& Text) { std::fwrite(Text.data(), 1, Text.size(), stdout); }

// Hands Out to standard output once it is large, keeping its room for what follows.
void PrintSome(std::string& Out) {
  if (Out.size() < (1 << 20)) return;
  Print(Out);
  Out.clear();
}

// A damaged bundle, told as an error; true when it is one.
bool ReportDamage(const TPackListing& L) {
  if (L.Damage.empty()) return false;
  for (const TFinding& F : CheckPack(L))
    if (F.Code == "damaged-bundle") Error("error: " + F.Code + " " + std::to_string(F.Offset) + " " + F.Message);
  return true;
}

int List(const std::string& PackName, bool AsJson) {
  const TPackListing L = OpenAndList(PackName).Listing;
  // The listing shows what the pack holds; a bundle that fails its checksum is an error besides.
  int Status = ReportDamage(L) ? Failed : Ok;
  if (AsJson) {
    // Written as it goes, one member a line: a pack may hold a great many.
    std::string Out = "{\n  \"size\": " + std::to_string(L.Size) + ",\n  \"members\": [";
    for (size_t I = 0; I < L.Members.size(); ++I) {
      const TListedMember& M = L.Members[I];
      Out += I ? ",\n    {\"name\": " : "\n    {\"name\": ";
      Out += JsonString(M.Name);
      Out += ", \"header\": " + std::to_string(M.HeaderOffset);
      Out += ", \"offset\": " + std::to_string(M.DataOffset);
      Out += ", \"size\": " + std::to_string(M.DataSize);
      Out += M.HiddenBy >= 0 ? ", \"hidden\": true}" : ", \"hidden\": false}";
      PrintSome(Out);
    }
    Out += "\n  ],\n  \"end\": {\"reason\": " + JsonString(WalkEndName(L.End)) +
           ", \"at\": " + std::to_string(L.At) + "},\n  \"components\": [";
    for (int Row = 0; Row < ComponentCount; ++Row) {
      const TComponentDef& Def = ComponentTable[Row];
      std::string Names, Present;
      for (int K = 0; K < Def.Count; ++K) {
        Names += (K ? ", " : "") + JsonString(Def.Members[K]);
        if (L.Components[Row].Member[K] >= 0)
          Present += (Present.empty() ? "" : ", ") + JsonString(Def.Members[K]);
      }
      Out += Row ? ",\n    {\"name\": " : "\n    {\"name\": ";
      Out += JsonString(Def.Name) +
             ", \"state\": " + JsonString(ComponentStateName(L.Components[Row].State)) + ", \"members\": [" +
             Names + "], \"present\": [" + Present + "]}";
    }
    Print(Out + "\n  ]\n}\n");
    return Status;
  }

  std::string Out = "    header        data        size  name\n";
  for (const TListedMember& M : L.Members) {
    char Numbers[40];
    std::snprintf(Numbers, sizeof Numbers, "%10lld  %10d  %10d  ", static_cast<long long>(M.HeaderOffset),
                  static_cast<int>(M.DataOffset), static_cast<int>(M.DataSize));
    Out += Numbers;
    Out += QuoteName(M.Name);
    if (M.HiddenBy >= 0)
      Out += "  hidden by the member at " + std::to_string(L.Members[M.HiddenBy].HeaderOffset);
    Out += "\n";
    PrintSome(Out);
  }
  Out += "end: " + std::string(WalkEndName(L.End)) + " at " + std::to_string(L.At) + "\ncomponents:\n";
  for (int Row = 0; Row < ComponentCount; ++Row) {
    const TComponentDef& Def = ComponentTable[Row];
    const TComponentInfo& Info = L.Components[Row];
    std::string Line = "  " + std::string(Def.Name);
    Line.resize(26, ' ');
    if (Info.State == TComponentState::Absent) {
      Line += "not offered";
    } else {
      Line += "offered";
      for (int K = 0; K < Def.Count; ++K)
        if (Info.Member[K] < 0) Line += ", missing " + std::string(Def.Members[K]);
    }
    Out += Line + "\n";
  }
  Print(Out);
  return Status;
}

int Check(const std::string& PackName, bool AsJson) {
  const std::vector<TFinding> Findings = CheckPack(OpenAndList(PackName).Listing);
  if (AsJson) {
    std::string Out = "{\"findings\": [";
    for (size_t I = 0; I < Findings.size(); ++I) {
      const TFinding& F = Findings[I];
      Out += I ? ",\n  {\"code\": " : "\n  {\"code\": ";
      Out += JsonString(F.Code) + ", \"offset\": " + std::to_string(F.Offset) +
             ", \"message\": " + JsonString(F.Message) + "}";
      PrintSome(Out);
    }
    Print(Out + (Findings.empty() ? "]}\n" : "\n]}\n"));
  } else {
    std::string Out;
    for (const TFinding& F : Findings) {
      Out += F.Code + " " + std::to_string(F.Offset) + " " + F.Message + "\n";
      PrintSome(Out);
    }
    Print(Out);
  }
  return Findings.empty() ? Ok : Failed;
}

struct TTalk {
  bool Quiet = false, Verbose = false;
};

int Build(const std::string& ListName, const std::string& PackName, TTalk Talk) {
  const TListFile List = ReadListFile(ListName);
  const TOutputTarget Output = ResolveOutput(PackName);
  const TBuildPlan Plan = PlanBuild(List, Output);
  if (!Plan.Errors.empty()) {
    for (const std::string& E : Plan.Errors) Error(E);
    return Failed;
  }
  if (List.ByteOrderMark && !Talk.Quiet)
    Error("warning: " + List.Shown + ":1: a UTF-8 byte order mark at the start of the list is skipped");

  int64_t Total = 0;
  for (const TBuildSource& S : Plan.Sources) Total += S.Size;
  TProgress Progress(Total, !Talk.Quiet && StderrIsTerminal(), Talk.Verbose);
  WritePack(Plan, Output,
            {[&Progress](const std::string& Name) { Progress.Member(QuoteName(Name)); },
             [&Progress](int64_t Bytes) { Progress.Add(Bytes); }});
  Progress.Finish();
  // The pack holds what was asked for; what the installer would make of it is worth a word.
  if (!Talk.Quiet)
    for (const TFinding& F : CheckPack(Plan.Listing))
      Error("warning: " + F.Code + " " + std::to_string(F.Offset) + " " + F.Message);
  return Ok;
}

int Extract(const std::string& PackName, const std::string& DirName, const std::vector<std::string>& Names,
            bool ToStdout, TTalk Talk) {
  TOpenPack P = OpenAndList(PackName);
  const TPackListing& L = P.Listing;
  // As the installer refuses it: its members may be damaged, and would replace good files.
  if (ReportDamage(L)) return Failed;
  int Status = Ok;
  std::vector<int> Chosen;
  if (Names.empty()) {
    for (int I = 0; I < static_cast<int>(L.Members.size()); ++I)
      if (L.Members[I].HiddenBy < 0) Chosen.push_back(I);
  }
  for (const std::string& Name : Names) {
    const int I = FindMember(L, Name);
    if (I < 0) {
      Error("no member " + QuoteName(Name) + " in " + P.Reader.Shown);
      Status = Failed;
    } else if (std::find(Chosen.begin(), Chosen.end(), I) == Chosen.end()) {
      Chosen.push_back(I);
    }
  }

  const fs::path Dir = ArgPath(DirName);
  std::unique_ptr<TFile> Stdout;
  if (ToStdout) {
    Stdout = TFile::Standard(1);
  } else {
    MakeFolders(Dir);
  }
  int64_t Total = 0;
  for (const int I : Chosen) Total += L.Members[I].DataSize;
  TProgress Progress(Total, !Talk.Quiet && StderrIsTerminal(), Talk.Verbose);
  const auto Report = [&](const std::string& Failure) {
    if (Failure.empty()) return;
    Progress.Message("pcktool: " + Failure);
    Status = Failed;
  };
  TCommitBehind Behind;
  for (const int I : Chosen) {
    try {
      std::unique_ptr<TReplacement> Done =
          ExtractMember(P.Reader, L, I, Dir, Stdout.get(),
                        {[&Progress](const std::string& Name) { Progress.Member(QuoteName(Name)); },
                         [&Progress](int64_t Bytes) { Progress.Add(Bytes); }});
      if (Done) Report(Behind.Add(std::move(Done)));
    } catch (const TToolError& E) {
      Report(Behind.Settle());  // the messages in the members' order
      Report(E.what());
    }
  }
  Report(Behind.Settle());
  Progress.Finish();
  return Status;
}

// CLI11's messages begin a sentence; ours go on after "pcktool: ". A name in capitals stays.
std::string Lowered(std::string S) {
  if (S.size() > 1 && S[0] >= 'A' && S[0] <= 'Z' && !(S[1] >= 'A' && S[1] <= 'Z'))
    S[0] = static_cast<char>(S[0] - 'A' + 'a');
  return S;
}

}  // namespace

// CLI11's own check reads the name in the system's code page; this one reads it as ArgPath does.
static std::string ExistingDirectory(std::string& Name) {
  std::error_code Ec;
  const fs::file_status Status = fs::status(ArgPath(Name), Ec);
  if (!fs::exists(Status)) return "Directory does not exist: " + Name;
  if (!fs::is_directory(Status)) return "Directory is actually a file: " + Name;
  return {};
}

static int Run(int argc, char** argv) {
  CLI::App App("pcktool: lists, checks, builds and extracts the language packs of the installer.", "pcktool");
  App.set_version_flag("--version", "pcktool " PCKTOOL_VERSION);
  App.require_subcommand(1);
  App.footer(
      "Exit status: 0 success; 1 check found something, or an operation failed;\n"
      "2 a usage error, or a pack that cannot be read or is no pack.\n"
      "Interrupted (SIGINT, SIGTERM, SIGHUP), build and extract leave the old files whole, no new\n"
      "file behind, and end by that signal.");
  std::string Dir;
  App.add_option("-C", Dir, "Change to DIR before anything else")
      ->option_text("DIR")
      ->check(CLI::Validator(ExistingDirectory, "DIR"));

  std::string Pack, ListFile, Output = "LNGPACK.PCK", Into = ".";
  std::vector<std::string> Members;
  bool AsJson = false, ToStdout = false;
  TTalk Talk;
  const auto Chatter = [&Talk](CLI::App* Command) {
    CLI::Option* Quiet = Command->add_flag("-q,--quiet", Talk.Quiet, "Print no warnings and no progress");
    Command->add_flag("-v,--verbose", Talk.Verbose, "Name each member on standard error as it is written")
        ->excludes(Quiet);
  };

  CLI::App* ListCmd =
      App.add_subcommand("list", "Show every header, hidden names, where reading stops, the components");
  ListCmd->add_flag("--json", AsJson, "One JSON document");
  ListCmd->add_option("PACK", Pack, "The pack; - reads it from standard input")->required();

  CLI::App* CheckCmd = App.add_subcommand("check", "Report what keeps the pack from installing cleanly");
  CheckCmd->add_flag("--json", AsJson, "One JSON document");
  CheckCmd->add_option("PACK", Pack, "The pack; - reads it from standard input")->required();

  CLI::App* BuildCmd = App.add_subcommand("build", "Build a pack from a list file, one source path a line");
  BuildCmd->add_option("-o", Output, "The pack to write; - writes it to standard output")
      ->option_text("PACK (LNGPACK.PCK)");
  Chatter(BuildCmd);
  BuildCmd->add_option("LIST", ListFile, "The list file; - reads it from standard input")->required();

  CLI::App* ExtractCmd = App.add_subcommand("extract", "Copy members out of a pack: all, or the named ones");
  CLI::Option* IntoOption = ExtractCmd->add_option("-C", Into, "Folder to write into")->option_text("DIR (.)");
  ExtractCmd->add_flag("-O,--to-stdout", ToStdout, "Write the members to standard output, one after another")
      ->excludes(IntoOption);
  Chatter(ExtractCmd);
  ExtractCmd->add_option("PACK", Pack, "The pack; - reads it from standard input")->required();
  ExtractCmd->add_option("MEMBER", Members, "Member names, in any letter case");

  std::string Installer, BundleOutput = "LarkpostLanguagePack.exe";
  CLI::App* BundleCmd =
      App.add_subcommand("bundle", "Write the installer with the pack inside: one file to sign and ship");
  BundleCmd->add_option("-o", BundleOutput, "The bundle to write")->option_text("OUT.exe (LarkpostLanguagePack.exe)");
  BundleCmd->add_option("INSTALLER", Installer, "LngPack.exe, signed or not")->required();
  BundleCmd->add_option("PACK", Pack, "The pack, or a bundle whose pack to take")->required();
  BundleCmd->footer(
      "The bundle installs the pack it carries, always: a LNGPACK.PCK beside it is neither read nor\n"
      "deleted. It records the pack's CRC-32, which the installer checks before its window.");

  try {
    App.parse(argc, argv);
  } catch (const CLI::ParseError& E) {
    if (E.get_exit_code() == 0) return App.exit(E);
    // CLI11 would ask for a command where it was given one it does not know.
    const std::vector<std::string> Left = App.remaining();
    if (App.get_subcommands().empty() && !Left.empty())
      Error(std::string(Left.front()[0] == '-' ? "unknown option '" : "unknown command '") + Left.front() +
            "' (see pcktool --help)");
    else
      Error(Lowered(E.what()) + " (see pcktool --help)");
    return Usage;
  }

  try {
    if (!Dir.empty()) fs::current_path(ArgPath(Dir));
    for (std::string& Name : Members) Name = MemberNameOf(Name);
    if (*ListCmd) return List(Pack, AsJson);
    if (*CheckCmd) return Check(Pack, AsJson);
    CatchInterruptions();
    const int Status = *BuildCmd    ? Build(ListFile, Output, Talk)
                       : *BundleCmd ? MakeBundle(Installer, Pack, BundleOutput)
                                    : Extract(Pack, Into, Members, ToStdout, Talk);
    // A signal that came as the last file was put in place.
    CheckInterrupted();
    return Status;
  } catch (const TInterrupted& E) {
    EndByInterruption(E);
  } catch (const TUnreadable& E) {
    Error(E.what());
    return Usage;
  } catch (const std::exception& E) {
    Error(E.what());
    return Failed;
  }
}

#ifdef _WIN32
// Windows gives the arguments whole only in UTF-16; its 8-bit ones lose every letter outside the
// system's code page. They go on in UTF-8.
extern "C" int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> Args;
  for (int I = 0; I < argc; ++I) {
    const std::u8string Arg = fs::path(argv[I]).u8string();
    Args.emplace_back(Arg.begin(), Arg.end());
  }
  std::vector<char*> Pointers;
  for (std::string& Arg : Args) Pointers.push_back(Arg.data());
  Pointers.push_back(nullptr);
  return Run(argc, Pointers.data());
}
#else
int main(int argc, char** argv) { return Run(argc, argv); }
#endif
