// pcktool: lists, checks, builds and extracts language packs as the installer reads and writes
// them.
#include <CLI/CLI.hpp>
#include <clocale>
#include <cstdio>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "pcktool/PackFiles.h"

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

enum TStatus { Ok = 0, Failed = 1, Usage = 2 };

// A pack that cannot be read at all: the same status as a usage error.
struct TUnreadable : TToolError {
  using TToolError::TToolError;
};

void Error(const std::string& Message) { std::fprintf(stderr, "pcktool: %s\n", Message.c_str()); }

// A name's bytes as the code points U+0000 to U+00FF, so that every byte shows and comes back.
std::string Latin1(std::string_view Bytes) {
  std::string S;
  for (const unsigned char C : Bytes) {
    if (C < 0x80) {
      S += static_cast<char>(C);
    } else {
      S += static_cast<char>(0xC0 | C >> 6);
      S += static_cast<char>(0x80 | (C & 0x3F));
    }
  }
  return S;
}

struct TOpenPack {
  std::unique_ptr<TFile> File;
  TPackListing Listing;
};

TOpenPack OpenPack(const std::string& Name) {
  try {
    TOpenPack P{std::make_unique<TFile>(PathOf(Name), TFile::ReadOnly), {}};
    P.Listing = ListPackFile(*P.File);
    return P;
  } catch (const TToolError& E) {
    throw TUnreadable(E.what());
  }
}

void Print(const std::string& Text) { std::fwrite(Text.data(), 1, Text.size(), stdout); }

std::string Padded(std::string S, size_t Width) {
  if (S.size() < Width) S.insert(0, Width - S.size(), ' ');
  return S;
}

int List(const std::string& PackName, bool AsJson) {
  const TPackListing L = OpenPack(PackName).Listing;
  if (AsJson) {
    Json Members = Json::array();
    for (const TListedMember& M : L.Members)
      Members.push_back({{"name", Latin1(M.Name)},
                         {"header", M.HeaderOffset},
                         {"offset", M.DataOffset},
                         {"size", M.DataSize},
                         {"hidden", M.HiddenBy >= 0}});
    Json Components = Json::array();
    for (int Row = 0; Row < ComponentCount; ++Row) {
      const TComponentDef& Def = ComponentTable[Row];
      Json Names = Json::array(), Present = Json::array();
      for (int K = 0; K < Def.Count; ++K) {
        Names.push_back(Def.Members[K]);
        if (L.Components[Row].Member[K] >= 0) Present.push_back(Def.Members[K]);
      }
      Components.push_back({{"name", Def.Name},
                            {"state", ComponentStateName(L.Components[Row].State)},
                            {"members", Names},
                            {"present", Present}});
    }
    const Json Doc = {{"size", L.Size},
                      {"members", Members},
                      {"end", {{"reason", WalkEndName(L.End)}, {"at", L.At}}},
                      {"components", Components}};
    Print(Doc.dump(2) + "\n");
    return Ok;
  }

  std::string Out = "    header        data        size  name\n";
  for (const TListedMember& M : L.Members) {
    Out += Padded(std::to_string(M.HeaderOffset), 10) + "  " + Padded(std::to_string(M.DataOffset), 10) +
           "  " + Padded(std::to_string(M.DataSize), 10) + "  " + QuoteName(M.Name);
    if (M.HiddenBy >= 0)
      Out += "  hidden by the member at " + std::to_string(L.Members[M.HiddenBy].HeaderOffset);
    Out += "\n";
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
  return Ok;
}

int Check(const std::string& PackName, bool AsJson) {
  const std::vector<TFinding> Findings = CheckPack(OpenPack(PackName).Listing);
  if (AsJson) {
    Json List = Json::array();
    for (const TFinding& F : Findings)
      List.push_back({{"code", F.Code}, {"offset", F.Offset}, {"message", Latin1(F.Message)}});
    Print(Json{{"findings", List}}.dump(2) + "\n");
  } else {
    std::string Out;
    for (const TFinding& F : Findings)
      Out += F.Code + " " + std::to_string(F.Offset) + " " + F.Message + "\n";
    Print(Out);
  }
  return Findings.empty() ? Ok : Failed;
}

int Build(const std::string& ListName, const std::string& PackName) {
  const TPackListing Built = BuildPack(ReadListFile(PathOf(ListName)), PathOf(PackName));
  // The pack holds exactly what the installer's building mode would write; what the installer
  // would make of it is worth a word all the same.
  for (const TFinding& F : CheckPack(Built))
    Error("warning: " + F.Code + " " + std::to_string(F.Offset) + " " + F.Message);
  return Ok;
}

int Extract(const std::string& PackName, const std::string& DirName, const std::vector<std::string>& Names) {
  TOpenPack P = OpenPack(PackName);
  const TPackListing& L = P.Listing;
  int Status = Ok;
  std::vector<int> Chosen;
  if (Names.empty()) {
    for (int I = 0; I < static_cast<int>(L.Members.size()); ++I)
      if (L.Members[I].HiddenBy < 0) Chosen.push_back(I);
  }
  for (const std::string& Name : Names) {
    const int I = FindMember(L, Name);
    if (I < 0) {
      Error("no member " + QuoteName(Name) + " in " + Quoted(PathOf(PackName)));
      Status = Failed;
    } else if (std::find(Chosen.begin(), Chosen.end(), I) == Chosen.end()) {
      Chosen.push_back(I);
    }
  }

  const fs::path Dir = PathOf(DirName);
  std::error_code Ec;
  fs::create_directories(Dir, Ec);
  for (const int I : Chosen) {
    try {
      ExtractMember(*P.File, L, I, Dir);
    } catch (const TToolError& E) {
      Error(E.what());
      Status = Failed;
    }
  }
  return Status;
}

// CLI11's messages begin a sentence; ours go on after "pcktool: ". A name in capitals stays.
std::string Lowered(std::string S) {
  if (S.size() > 1 && S[0] >= 'A' && S[0] <= 'Z' && !(S[1] >= 'A' && S[1] <= 'Z'))
    S[0] = static_cast<char>(S[0] - 'A' + 'a');
  return S;
}

}  // namespace

int main(int argc, char** argv) {
  // File names are 8-bit text: on Windows the system's code page turns them into its paths.
  std::setlocale(LC_CTYPE, "");

  CLI::App App("pcktool: lists, checks, builds and extracts the language packs of the installer.", "pcktool");
  App.set_version_flag("--version", "pcktool " PCKTOOL_VERSION);
  App.require_subcommand(1);
  App.footer(
      "Exit status: 0 success; 1 check found something, or an operation failed;\n"
      "2 a usage error, or a pack that cannot be read.");
  std::string Dir;
  App.add_option("-C", Dir, "Change to DIR before anything else")
      ->option_text("DIR")
      ->check(CLI::ExistingDirectory);

  std::string Pack, ListFile, Output = "LNGPACK.PCK", Into = ".";
  std::vector<std::string> Members;
  bool AsJson = false;

  CLI::App* ListCmd =
      App.add_subcommand("list", "Show every header, hidden names, where reading stops, the components");
  ListCmd->add_flag("--json", AsJson, "One JSON document");
  ListCmd->add_option("PACK", Pack, "The pack")->required();

  CLI::App* CheckCmd = App.add_subcommand("check", "Report what keeps the pack from installing cleanly");
  CheckCmd->add_flag("--json", AsJson, "One JSON document");
  CheckCmd->add_option("PACK", Pack, "The pack")->required();

  CLI::App* BuildCmd = App.add_subcommand("build", "Build a pack from a list file, one source path a line");
  BuildCmd->add_option("-o", Output, "The pack to write")->option_text("PACK (LNGPACK.PCK)");
  BuildCmd->add_option("LIST", ListFile, "The list file")->required();

  CLI::App* ExtractCmd = App.add_subcommand("extract", "Copy members out of a pack: all, or the named ones");
  ExtractCmd->add_option("-C", Into, "Folder to write into")->option_text("DIR (.)");
  ExtractCmd->add_option("PACK", Pack, "The pack")->required();
  ExtractCmd->add_option("MEMBER", Members, "Member names, in any letter case");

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
    if (!Dir.empty()) fs::current_path(PathOf(Dir));
    if (*ListCmd) return List(Pack, AsJson);
    if (*CheckCmd) return Check(Pack, AsJson);
    if (*BuildCmd) return Build(ListFile, Output);
    return Extract(Pack, Into, Members);
  } catch (const TUnreadable& E) {
    Error(E.what());
    return Usage;
  } catch (const std::exception& E) {
    Error(E.what());
    return Failed;
  }
}
