#pragma once
// Running the pcktool program as a process, in a folder of its own, for the tests of its
// commands.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "Support.h"
#include "pack/Components.h"

struct Ran {
  int Status;  // the exit status, or 128 + the signal that ended it
  std::string Out, Err;
};

// Arg quoted for the shell.
inline std::string Sh(const std::string& Arg) {
  std::string S = "'";
  for (const char C : Arg) S += C == '\'' ? std::string("'\\''") : std::string(1, C);
  return S + "'";
}

// The names in Dir, a folder's with a slash after it; recursive.
inline std::set<std::string> Tree(const std::filesystem::path& Dir) {
  std::set<std::string> Names;
  for (const std::filesystem::directory_entry& E : std::filesystem::recursive_directory_iterator(Dir))
    Names.insert(std::filesystem::relative(E.path(), Dir).string() + (E.is_directory() ? "/" : ""));
  return Names;
}

class Tool : public testing::Test {
protected:
  Tool() { std::filesystem::create_directory(Work); }

  // Runs pcktool in Work; its output goes through files, none of them in Work.
  Ran Run(const std::vector<std::string>& Args) {
    std::string Command = Sh(PCKTOOL);
    for (const std::string& A : Args) Command.append(" ").append(Sh(A));
    return Shell(Command + " </dev/null");
  }

  // Runs a shell script in Work, in which $P is pcktool; standard input is the script's own.
  Ran Shell(const std::string& Script) {
    const std::string Command = "cd " + Sh(Work.string()) + " && export P=" + Sh(PCKTOOL) + " && { " + Script +
                                "\n} >" + Sh((Root / "stdout").string()) + " 2>" + Sh((Root / "stderr").string());
    const int Raw = std::system(Command.c_str());
    return {WIFEXITED(Raw) ? WEXITSTATUS(Raw) : -1, ReadBytes(Root / "stdout"), ReadBytes(Root / "stderr")};
  }

  // Writes each entry's data as a file in Work/src and a list naming them as src\NAME, CR LF
  // after each line.
  void WriteSources(const std::vector<PackEntry>& Entries, const std::string& ListName = "LNGPACK.LST") {
    std::filesystem::create_directory(Work / "src");
    std::string List;
    for (const PackEntry& E : Entries) {
      WriteBytes(Work / "src" / E.Name, E.Data);
      List += "src\\" + E.Name + "\r\n";
    }
    WriteBytes(Work / ListName, List);
  }

  TempFolder Root;
  const std::filesystem::path Work = Root / "work";
};

inline std::vector<PackEntry> FullTable() {
  std::vector<PackEntry> All;
  for (const TComponentDef& Def : ComponentTable)
    for (int K = 0; K < Def.Count; ++K)
      All.push_back({Def.Members[K], std::string(K + 3, 'd') + Def.Members[K] + std::string(1, '\0')});
  return All;
}

inline std::vector<std::string> Lines(const std::string& Text) {
  std::vector<std::string> L;
  size_t Start = 0;
  for (size_t End; (End = Text.find('\n', Start)) != std::string::npos; Start = End + 1)
    L.push_back(Text.substr(Start, End - Start));
  return L;
}
