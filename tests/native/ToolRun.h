#pragma once
// Running the pcktool program as a process, in a folder of its own, for the tests of its
// commands.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Support.h"
#include "pack/Components.h"

extern char** environ;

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

// Starts pcktool with Args in Dir, with Preload (a shim from shim/, or nothing) preloaded, and
// sends it Signal once it is seen writing a new file in Watched: an open file there, named or
// unnamed. Where Prelude is given, pcktool starts from `sh -c 'Prelude exec pcktool ARGS'`.
// Returns how it ended, as the shell tells it.
inline int InterruptWhileWriting(const std::filesystem::path& Dir, const std::vector<std::string>& Args,
                                 const std::filesystem::path& Watched, int Signal, const std::string& Preload,
                                 const std::string& Prelude = "") {
  namespace fs = std::filesystem;
  std::vector<std::string> Env;
  for (char** E = environ; *E; ++E) Env.emplace_back(*E);
  if (!Preload.empty()) Env.push_back("LD_PRELOAD=" + Preload);
  std::vector<char*> Envp, Argv;
  for (std::string& E : Env) Envp.push_back(E.data());
  Envp.push_back(nullptr);
  std::vector<std::string> All = {PCKTOOL};
  if (!Prelude.empty()) All = {"/bin/sh", "-c", Prelude + "\nexec \"$0\" \"$@\"", PCKTOOL};
  All.insert(All.end(), Args.begin(), Args.end());
  for (std::string& A : All) Argv.push_back(A.data());
  Argv.push_back(nullptr);

  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_addopen(&Actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&Actions, 2, "/dev/null", O_WRONLY, 0);
  const fs::path Before = fs::current_path();
  fs::current_path(Dir);
  pid_t Pid;
  const int Error = posix_spawn(&Pid, All[0].c_str(), &Actions, nullptr, Argv.data(), Envp.data());
  fs::current_path(Before);
  posix_spawn_file_actions_destroy(&Actions);
  if (Error != 0) return -1;

  const std::string Prefix = fs::canonical(Watched).string() + "/";
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool Seen = false;
  while (!Seen && std::chrono::steady_clock::now() < Deadline) {
    std::error_code Ec;
    for (const fs::directory_entry& Fd : fs::directory_iterator("/proc/" + std::to_string(Pid) + "/fd", Ec)) {
      const std::string Target = fs::read_symlink(Fd.path(), Ec).string();
      if (Target.rfind(Prefix, 0) == 0 && (Target.find("/.pcktool-") != std::string::npos ||
                                            Target.find(" (deleted)") != std::string::npos))
        Seen = true;
    }
    if (!Seen) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  kill(Pid, Signal);
  int Status = 0;
  waitpid(Pid, &Status, 0);
  if (!Seen) ADD_FAILURE() << "pcktool was not seen writing";
  return WIFSIGNALED(Status) ? 128 + WTERMSIG(Status) : WEXITSTATUS(Status);
}
