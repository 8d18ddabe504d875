// uninstall-bench: times the uninstall's removal of a full pack (every file of the component
// table, the client's own Larkpost.LNG and two dictionaries kept) against the bare work it
// stands for: the same files deleted and the kept ones moved back, the same folders removed.
// Each run comes right after its baseline (A B A B ...) over the same folder made anew, and the
// bench prints our time over the baseline's. Lower is better.
//
//   wine uninstall-bench.exe [folder] [pairs]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/Clock.h"
#include "installer/Uninstall.h"
#include "pack/Components.h"
#include "pack/Crc32.h"
#include "pack/Record.h"
#include "platform/Files.h"

namespace {

[[noreturn]] void Fail(const std::string& What) {
  std::fprintf(stderr, "uninstall-bench: %s (error %lu)\n", What.c_str(), GetLastError());
  std::exit(1);
}

std::string Bytes(size_t Size, unsigned Seed) {
  std::string Data(Size, '\0');
  uint32_t X = Seed * 2654435761u + 1;
  for (char& C : Data) C = static_cast<char>((X = X * 1664525u + 1013904223u) >> 24);
  return Data;
}

void Write(const std::string& Path, const std::string& Data) {
  const HANDLE F = CreateFileA(Path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD Done = 0;
  if (F == INVALID_HANDLE_VALUE || !WriteFile(F, Data.data(), static_cast<DWORD>(Data.size()), &Done, nullptr))
    Fail("cannot write " + Path);
  CloseHandle(F);
}

// One file of the pack and its bytes.
struct TPut {
  std::string Path;
  std::string Data;
  bool Kept;  // a file of the client's stood there before
};

// The sizes of a full pack as it ships: the interface, then a main and a companion dictionary
// per language.
std::vector<TPut> FullPack() {
  std::vector<TPut> Files;
  unsigned Seed = 1;
  for (const TComponentDef& Row : ComponentTable)
    for (int M = 0; M < Row.Count; ++M) {
      const std::string Path = std::string(Row.SubDir) + Row.Members[M];
      const size_t Size = Row.SubDir[0] == '\0' ? 2 << 20 : M == 0 ? 512 << 10 : 1 << 20;
      Files.push_back({Path, Bytes(Size, Seed++), Path == "Larkpost.LNG" || Path == "Speller\\sscege.tlx" ||
                                                      Path == "Speller\\sscefr.tlx"});
    }
  return Files;
}

// The client's folder Dir as the install leaves it; returns its record.
TRecord Install(const std::string& Dir, const std::vector<TPut>& Pack, const std::string& Original) {
  CreateDirectoryA(Dir.c_str(), nullptr);
  CreateDirectoryA((Dir + RecordFolder).c_str(), nullptr);
  TRecord Record;
  Record.Folders = {"Speller\\"};
  for (const TComponentDef& Row : ComponentTable) Record.Components.push_back(Row.Key);
  CreateDirectoryA((Dir + "Speller").c_str(), nullptr);
  for (const TPut& P : Pack) {
    TRecordedFile F{P.Path, static_cast<int64_t>(P.Data.size()), Crc32(0, P.Data.data(), P.Data.size()), ""};
    if (P.Kept) {
      F.Kept = KeptFileName(P.Path);
      Write(Dir + RecordFolder + F.Kept, Original);
    }
    Write(Dir + P.Path, P.Data);
    // Stamped as the install stamps what it put in place.
    const HANDLE Placed = CreateFileA((Dir + P.Path).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    const TFileStamp Stamp = StampOf(Placed);
    CloseHandle(Placed);
    F.Written = Stamp.Written;
    F.Changed = Stamp.Changed;
    Record.Files.push_back(F);
  }
  Write(Dir + RecordFolder + RecordFileName, FormatRecord(Record));
  return Record;
}

// The bare work: each file deleted, or its kept one moved over it, and the folders removed.
void Baseline(const std::string& Dir, const TRecord& Record) {
  for (const TRecordedFile& F : Record.Files) {
    const std::string Target = Dir + F.Path;
    if (F.Kept.empty() ? !DeleteFileA(Target.c_str())
                       : !MoveFileExA((Dir + RecordFolder + F.Kept).c_str(), Target.c_str(), MOVEFILE_REPLACE_EXISTING))
      Fail("cannot remove " + Target);
  }
  RemoveDirectoryA((Dir + "Speller").c_str());
  DeleteFileA((Dir + RecordFolder + RecordFileName).c_str());
  if (!RemoveDirectoryA((Dir + RecordFolder).c_str())) Fail("cannot remove the record's folder");
}

void Clean(const std::string& Dir, const TRecord& Record) {
  for (const TRecordedFile& F : Record.Files) DeleteFileA((Dir + F.Path).c_str());
  RemoveDirectoryA((Dir + "Speller").c_str());
  RemoveDirectoryA(Dir.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  std::string Root;
  if (argc > 1) {
    Root = argv[1];
  } else {
    char Temp[MAX_PATH];
    GetTempPathA(MAX_PATH, Temp);
    Root = std::string(Temp) + "uninstall-bench-" + std::to_string(GetCurrentProcessId());
  }
  if (Root.back() != '\\') Root += '\\';
  const int Pairs = argc > 2 ? std::atoi(argv[2]) : 15;
  CreateDirectoryA(Root.c_str(), nullptr);
  const std::vector<TPut> Pack = FullPack();
  const std::string Original = Bytes(1 << 20, 999);
  size_t Total = 0;
  for (const TPut& P : Pack) Total += P.Data.size();
  std::printf("a full pack: %zu files, %.1f MiB, 3 of them over kept files\n", Pack.size(), Total / 1048576.0);

  {
    // What the sums alone cost, of what the uninstall does more than the bare work.
    const double Start = Now();
    volatile uint32_t Sum = 0;
    for (const TPut& P : Pack) Sum = Crc32(Sum, P.Data.data(), P.Data.size());
    std::printf("the CRC-32 of every byte, in memory: %.2f ms\n", (Now() - Start) * 1000);
  }
  double Ours = 0, Bare = 0;
  for (int I = 0; I < Pairs; ++I) {
    const std::string A = Root + "bare\\", B = Root + "ours\\";
    TRecord Record = Install(A, Pack, Original);
    double Start = Now();
    Baseline(A, Record);
    Bare += Now() - Start;
    Clean(A, Record);

    Record = Install(B, Pack, Original);
    Start = Now();
    const std::vector<TLeftFile> Left = RemoveRecorded(B, Record);
    Ours += Now() - Start;
    if (!Left.empty()) Fail("the uninstall left " + Left[0].Path + ": " + Left[0].Reason);
    Clean(B, Record);
  }
  RemoveDirectoryA(Root.c_str());
  std::printf("%-44s %9s %9s %7s\n", "", "bare ms", "ours ms", "ratio");
  std::printf("%-44s %9.2f %9.2f %7.2f\n", "uninstall of a full pack (mean of each)", Bare * 1000 / Pairs,
              Ours * 1000 / Pairs, Ours / Bare);
  return 0;
}
