// silent-bench: an unattended installation, the whole process, against the least any program
// could do for it: the start of a bare console program that writes the same bytes into the same
// files and flushes them. The sides take turns (A B C A B C ..., after a warm-up round); it prints each
// round's ratios and the median (lower is better; 1 is the bare program).
//
//   wine silent-bench.exe LngPack.exe [folder] [rounds]
//
// Writes into the folder (default: a fresh one in the temp folder, removed at the end) a pack of
// three members of 5 MB in all, LngPack.exe beside it and a client folder, and installs with
// /VERYSILENT /DIR= /COMPONENTS=all. Started as "silent-bench.exe --copy FROM TO [FROM TO]...",
// it is the bare program: each FROM copied to TO and flushed; as "--copy-user32", the same once it
// has loaded user32.dll, which every program with a window imports and which Wine makes dear to
// load (it sets up the process's GUI side); on Windows it is mapped into nearly every process.
// That third side shows how much of the ratio is that load alone.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/Clock.h"
#include "pack/PackFormat.h"

namespace {

// The members: the interface and German, 5 MB of bytes that do not compress.
struct TMember {
  const char* Name;
  const char* Below;  // the folder below the client's it goes into
  size_t Size;
};
constexpr TMember Members[] = {
    {"Larkpost.LNG", "", 3000000}, {"sscege.tlx", "Speller\\", 1500000}, {"sscege2.clx", "Speller\\", 500000}};

std::string Bytes(size_t Size, uint32_t Seed) {
  std::string S(Size, '\0');
  for (char& C : S) C = static_cast<char>((Seed = Seed * 1664525u + 1013904223u) >> 24);
  return S;
}

bool WriteWhole(const std::string& Path, const std::string& Data, bool Flush) {
  const HANDLE H = CreateFileA(Path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (H == INVALID_HANDLE_VALUE) return false;
  DWORD Written = 0;
  const bool Ok = WriteFile(H, Data.data(), static_cast<DWORD>(Data.size()), &Written, nullptr) &&
                  Written == Data.size() && (!Flush || FlushFileBuffers(H));
  CloseHandle(H);
  return Ok;
}

std::string ReadWhole(const std::string& Path) {
  std::string Data;
  const HANDLE H = CreateFileA(Path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (H == INVALID_HANDLE_VALUE) return Data;
  LARGE_INTEGER Size;
  GetFileSizeEx(H, &Size);
  Data.resize(static_cast<size_t>(Size.QuadPart));
  DWORD Got = 0;
  if (!ReadFile(H, Data.data(), static_cast<DWORD>(Data.size()), &Got, nullptr)) Got = 0;
  Data.resize(Got);
  CloseHandle(H);
  return Data;
}

// The bare program: each file copied to its place, flushed.
int Copy(int Argc, char** Argv) {
  if (std::string(Argv[1]) == "--copy-user32" && !LoadLibraryA("user32.dll")) return 1;
  for (int I = 2; I + 1 < Argc; I += 2)
    if (!WriteWhole(Argv[I + 1], ReadWhole(Argv[I]), true)) return 1;
  return 0;
}

// Runs Command in Cwd to its end: seconds taken, or a negative number when it failed.
double Timed(std::string Command, const std::string& Cwd) {
  STARTUPINFOA Startup{};
  Startup.cb = sizeof Startup;
  PROCESS_INFORMATION Info{};
  const double Start = Now();
  if (!CreateProcessA(nullptr, Command.data(), nullptr, nullptr, FALSE, 0, nullptr, Cwd.c_str(), &Startup, &Info))
    return -1;
  WaitForSingleObject(Info.hProcess, INFINITE);
  const double Took = Now() - Start;
  DWORD Code = 1;
  GetExitCodeProcess(Info.hProcess, &Code);
  CloseHandle(Info.hThread);
  CloseHandle(Info.hProcess);
  return Code == 0 ? Took : -1;
}

void RemoveInstalled(const std::string& Client) {
  for (const TMember& M : Members) DeleteFileA((Client + M.Below + M.Name).c_str());
}

std::string ModuleName() {
  char Path[MAX_PATH];
  return std::string(Path, GetModuleFileNameA(nullptr, Path, MAX_PATH));
}

}  // namespace

int main(int Argc, char** Argv) {
  if (Argc >= 2 && (std::string(Argv[1]) == "--copy" || std::string(Argv[1]) == "--copy-user32"))
    return Copy(Argc, Argv);
  if (Argc < 2) {
    std::fprintf(stderr, "usage: silent-bench LngPack.exe [folder] [rounds]\n");
    return 2;
  }
  const int Rounds = Argc > 3 ? std::atoi(Argv[3]) : 20;
  char Temp[MAX_PATH];
  GetTempPathA(MAX_PATH, Temp);
  std::string Root = Argc > 2 && Argv[2][0] ? std::string(Argv[2]) : std::string(Temp) + "silent-bench";
  if (Root.back() != '\\') Root += '\\';
  const std::string Setup = Root + "setup\\", Client = Root + "Larkpost\\", Source = Root + "source\\";
  for (const std::string& Dir : {Root, Setup, Client, Source, Client + "Speller\\"}) CreateDirectoryA(Dir.c_str(), nullptr);
  if (!CopyFileA(Argv[1], (Setup + "LngPack.exe").c_str(), FALSE)) {
    std::fprintf(stderr, "silent-bench: cannot copy %s\n", Argv[1]);
    return 2;
  }
  std::string Pack, Files;
  uint32_t Seed = 1;
  for (const TMember& M : Members) {
    const std::string Data = Bytes(M.Size, Seed++);
    const TZeroHeader Header = MakeHeader(M.Name, static_cast<int32_t>(Data.size()));
    Pack.append(reinterpret_cast<const char*>(&Header), ZeroHeaderSize).append(Data);
    WriteWhole(Source + M.Name, Data, false);
    Files += " \"" + Source + M.Name + "\" \"" + Client + M.Below + M.Name + "\"";
  }
  WriteWhole(Setup + "LNGPACK.PCK", Pack, false);

  const std::string Install = "\"" + Setup + "LngPack.exe\" /VERYSILENT /COMPONENTS=all \"/DIR=" + Client + "\"";
  // The bare program writes each file where the installer puts it.
  const std::string Bare = "\"" + ModuleName() + "\" --copy" + Files;
  const std::string BareUser32 = "\"" + ModuleName() + "\" --copy-user32" + Files;
  std::printf("an unattended installation of a %zu-byte pack against a bare program's start and a flushed copy, "
              "%d rounds\n",
              Pack.size(), Rounds);
  std::vector<double> Ratios, RatiosUser32;
  double SumInstall = 0, SumBare = 0, SumUser32 = 0;
  bool Ok = true;
  for (int I = 0; I <= Rounds && Ok; ++I) {
    RemoveInstalled(Client);
    const double Ours = Timed(Install, Setup);
    RemoveInstalled(Client);
    const double Base = Timed(Bare, Setup);
    RemoveInstalled(Client);
    const double WithUser32 = Timed(BareUser32, Setup);
    Ok = Ours > 0 && Base > 0 && WithUser32 > 0;
    if (!Ok || I == 0) continue;  // the first round warms the caches and Wine up
    Ratios.push_back(Ours / Base);
    RatiosUser32.push_back(Ours / WithUser32);
    SumInstall += Ours;
    SumBare += Base;
    SumUser32 += WithUser32;
    std::printf("  round %2d: install %7.1f ms  bare %7.1f ms  bare+user32 %7.1f ms  ratio %.2f / %.2f\n", I,
                Ours * 1000, Base * 1000, WithUser32 * 1000, Ours / Base, Ours / WithUser32);
  }
  RemoveInstalled(Client);
  for (const TMember& M : Members) DeleteFileA((Source + M.Name).c_str());
  DeleteFileA((Setup + "LNGPACK.PCK").c_str());
  DeleteFileA((Setup + "LngPack.exe").c_str());
  for (const std::string& Dir : {Client + "Speller\\", Client, Source, Setup, Root}) RemoveDirectoryA(Dir.c_str());
  if (!Ok || Ratios.empty()) {
    std::printf("silent-bench: a run failed\n");
    return 1;
  }
  std::sort(Ratios.begin(), Ratios.end());
  std::sort(RatiosUser32.begin(), RatiosUser32.end());
  const double N = static_cast<double>(Ratios.size());
  std::printf("  mean: install %.1f ms  bare %.1f ms  bare+user32 %.1f ms; install/bare=%.2f, "
              "install/(bare+user32)=%.2f (medians)\n",
              SumInstall / N * 1000, SumBare / N * 1000, SumUser32 / N * 1000, Ratios[Ratios.size() / 2],
              RatiosUser32[RatiosUser32.size() / 2]);
  return 0;
}
