// pack-bench: times Extract, Save and Open against what the system does for the same bytes,
// each run right after its baseline (A B A B ...), and prints our time over the baseline's.
//
//   wine pack-bench.exe [folder] [pairs]
//
// The folder (default: a fresh one under the temp folder) receives about 1.3 GiB of scratch
// files, all deleted at the end. Lower ratios are better. The last two series install every
// component with its record, against the same members extracted without one: over a folder
// with the client's own Larkpost.LNG ("install"), and over one where every file stood before,
// each kept ("install*").
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archive/ZeroArc.h"
#include "installer/Install.h"
#include "pack/Components.h"
#include "pack/Record.h"
#include "bench/Clock.h"
#include "platform/MessageBox.h"

namespace {

constexpr int64_t MiB = 1 << 20;

double TimeOf(const std::function<void()>& Run) {
  const double Start = Now();
  Run();
  return Now() - Start;
}

[[noreturn]] void Fail(const std::string& What) {
  std::fprintf(stderr, "pack-bench: %s (error %lu)\n", What.c_str(), GetLastError());
  std::exit(1);
}

// Size bytes of a pattern that no two files share, written in 1 MiB pieces.
void MakeFile(const std::string& Path, int64_t Size, unsigned Seed) {
  HANDLE F =
      CreateFileA(Path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (F == INVALID_HANDLE_VALUE) Fail("cannot create " + Path);
  std::vector<uint32_t> Block(MiB / 4);
  uint32_t X = Seed * 2654435761u + 1;
  for (int64_t Left = Size; Left > 0;) {
    for (uint32_t& W : Block) W = X = X * 1664525u + 1013904223u;
    const DWORD N = static_cast<DWORD>(std::min<int64_t>(Left, MiB));
    DWORD Done;
    if (!WriteFile(F, Block.data(), N, &Done, nullptr) || Done != N) Fail("cannot write " + Path);
    Left -= N;
  }
  CloseHandle(F);
}

void Remove(const std::string& Path) { DeleteFileA(Path.c_str()); }

// CopyFileA, then the copy flushed to the disk, as Extract and Save flush what they write
// before it takes the old file's place.
void CopyAndFlush(const std::string& From, const std::string& To) {
  if (!CopyFileA(From.c_str(), To.c_str(), FALSE)) Fail("CopyFileA failed");
  HANDLE F =
      CreateFileA(To.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (F == INVALID_HANDLE_VALUE || !FlushFileBuffers(F)) Fail("cannot flush " + To);
  CloseHandle(F);
}

struct Series {
  const char* Label;
  std::vector<double> Ratios;
};

// One warm-up pair, then Pairs pairs; Prepare runs untimed before every run.
Series Interleave(const char* Label, const char* Ours, const char* Base, int Pairs,
                  const std::function<void()>& Prepare, const std::function<void()>& A,
                  const std::function<void()>& B) {
  Series S{Label, {}};
  for (int I = 0; I <= Pairs; ++I) {
    Prepare();
    const double TA = TimeOf(A);
    Prepare();
    const double TB = TimeOf(B);
    if (I == 0) {
      std::printf("%-8s warm-up  %s %8.1f ms  %s %8.1f ms\n", Label, Ours, TA * 1e3, Base, TB * 1e3);
      continue;
    }
    S.Ratios.push_back(TA / TB);
    std::printf("%-8s pair %2d  %s %8.1f ms  %s %8.1f ms  ratio %.3f\n", Label, I, Ours, TA * 1e3, Base,
                TB * 1e3, TA / TB);
    std::fflush(stdout);
  }
  return S;
}

double Median(std::vector<double> V) {
  std::sort(V.begin(), V.end());
  const size_t N = V.size();
  return N % 2 ? V[N / 2] : (V[N / 2 - 1] + V[N / 2]) / 2;
}

// The baseline of Open: the headers read with ReadFile, the data skipped with SetFilePointer.
int ScanHeaders(const std::string& Path) {
  HANDLE F = CreateFileA(Path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (F == INVALID_HANDLE_VALUE) Fail("cannot open " + Path);
  int Members = 0;
  TZeroHeader H;
  DWORD Done;
  while (ReadFile(F, &H, sizeof H, &Done, nullptr) && Done == sizeof H && H.Magic == ZeroMagic) {
    ++Members;
    SetFilePointer(F, H.DataSize, nullptr, FILE_CURRENT);
  }
  CloseHandle(F);
  return Members;
}

}  // namespace

int main(int argc, char** argv) {
  std::string Dir;
  if (argc > 1) {
    Dir = argv[1];
    if (Dir.back() != '\\' && Dir.back() != '/') Dir += '\\';
  } else {
    char Temp[MAX_PATH];
    GetTempPathA(MAX_PATH, Temp);
    Dir = std::string(Temp) + "lngpack-bench-" + std::to_string(GetCurrentProcessId()) + "\\";
  }
  const int Pairs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 11;
  CreateDirectoryA(Dir.c_str(), nullptr);
  const std::string Out = Dir + "out\\";
  CreateDirectoryA(Out.c_str(), nullptr);

  // Any failure would otherwise wait for a person at a box.
  SetMessageBoxResponder([](HWND, const std::string& Text, const std::string&, UINT) -> int {
    // This program is no installer image, so the install has no bare program to keep as the
    // uninstaller: the one write it leaves out is the installer's some 200 KB, and its flush.
    const std::string Uninstaller = std::string(RecordFolder) + UninstallerFileName;
    if (Text.size() > Uninstaller.size() && Text.compare(Text.size() - Uninstaller.size(), Uninstaller.size(), Uninstaller) == 0)
      return IDOK;
    std::string Line = Text;
    std::replace(Line.begin(), Line.end(), '\r', ' ');
    Fail("the archive reported: " + Line);
  });

  std::printf("pack-bench: scratch folder %s, %d pairs after a warm-up\n", Dir.c_str(), Pairs);
  std::printf("preparing: a 256 MiB file, its pack, 13 files of 256 MiB in all, a pack of 10,000 members, "
              "a pack of 200 members of 64 KiB\n");
  std::fflush(stdout);

  // Extract: one member of 256 MiB, against the same bytes copied as a file.
  const std::string Big = Dir + "member.bin";
  MakeFile(Big, 256 * MiB, 1);
  const std::string BigPack = Dir + "big.pck";
  {
    TZeroArchive Writer(ShowError);
    Writer.Add(Big);
    Writer.Save(BigPack);
  }
  TZeroArchive BigReader(ShowError);
  BigReader.Open(BigPack);
  if (BigReader.Files.Count() != 1) Fail("the 256 MiB pack does not read back");

  // Extract, member after member: 200 members of 64 KiB, against the same files copied, each
  // flushed. What one member costs apart from its bytes (its lookup, its read of the pack, its
  // new file, its flush and its move) shows here.
  constexpr int SmallCount = 200;
  std::vector<std::string> Smalls;
  for (int I = 0; I < SmallCount; ++I) {
    Smalls.push_back(Dir + "small" + std::to_string(I) + ".bin");
    MakeFile(Smalls.back(), 64 << 10, 1000 + I);
  }
  const std::string SmallPack = Dir + "small.pck";
  {
    TZeroArchive Writer(ShowError);
    for (const std::string& S : Smalls) Writer.Add(S);
    Writer.Save(SmallPack);
  }
  TZeroArchive SmallReader(ShowError);
  SmallReader.Open(SmallPack);
  if (SmallReader.Files.Count() != SmallCount) Fail("the pack of 200 members does not read back");
  const auto ClearSmalls = [&] {
    for (int I = 0; I < SmallCount; ++I) Remove(Out + "small" + std::to_string(I) + ".bin");
  };

  // Save: an interface file and twelve dictionaries, 256 MiB together.
  std::vector<std::string> Sources;
  for (int I = 0; I < 13; ++I) {
    Sources.push_back(Dir + "source" + std::to_string(I) + ".bin");
    MakeFile(Sources.back(), (I == 0 ? 40 : 18) * MiB, 100 + I);
  }

  // Open: 10,000 members of 1 KiB, in no particular order of their names.
  const std::string ManyPack = Dir + "many.pck";
  {
    std::string Bytes;
    Bytes.reserve(10000 * (284 + 1024));
    const std::string Data(1024, 'd');
    for (int I = 0; I < 10000; ++I) {
      TZeroHeader H{};
      H.Magic = ZeroMagic;
      const std::string Name = "file" + std::to_string((I * 7919) % 10000) + ".dic";
      H.NameLength = static_cast<uint8_t>(Name.size());
      std::memcpy(H.Name, Name.data(), Name.size());
      H.DataSize = static_cast<int32_t>(Data.size());
      Bytes.append(reinterpret_cast<const char*>(&H), sizeof H);
      Bytes += Data;
    }
    HANDLE F = CreateFileA(ManyPack.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    DWORD Done;
    if (F == INVALID_HANDLE_VALUE ||
        !WriteFile(F, Bytes.data(), static_cast<DWORD>(Bytes.size()), &Done, nullptr))
      Fail("cannot write " + ManyPack);
    CloseHandle(F);
  }

  std::vector<Series> All;
  All.push_back(Interleave(
      "extract", "Extract", "CopyFileA", Pairs,
      [&] {
        Remove(Out + "member.bin");
        Remove(Out + "copy.bin");
      },
      [&] { BigReader.Extract("member.bin", Out); },
      [&] {
        if (!CopyFileA(Big.c_str(), (Out + "copy.bin").c_str(), FALSE)) Fail("CopyFileA failed");
      }));

  const auto ClearSaved = [&] {
    Remove(Out + "saved.pck");
    for (int I = 0; I < 13; ++I) Remove(Out + "source" + std::to_string(I) + ".bin");
  };
  const auto SaveAll = [&] {
    TZeroArchive Writer(ShowError);
    for (const std::string& S : Sources) Writer.Add(S);
    Writer.Save(Out + "saved.pck");
  };
  All.push_back(Interleave(
      "save", "Save", "CopyFileA", Pairs,
      ClearSaved, SaveAll,
      [&] {
        for (int I = 0; I < 13; ++I)
          if (!CopyFileA(Sources[I].c_str(), (Out + "source" + std::to_string(I) + ".bin").c_str(), FALSE))
            Fail("CopyFileA failed");
      }));

  // The same against a copy that is flushed too: what the write to the disk itself costs
  // apart, which CopyFileA alone leaves to the system's cache.
  All.push_back(Interleave(
      "extract", "Extract", "CopyFileA+flush", Pairs,
      [&] {
        Remove(Out + "member.bin");
        Remove(Out + "copy.bin");
      },
      [&] { BigReader.Extract("member.bin", Out); }, [&] { CopyAndFlush(Big, Out + "copy.bin"); }));
  All.push_back(Interleave(
      "save", "Save", "CopyFileA+flush", Pairs,
      ClearSaved, SaveAll,
      [&] {
        for (int I = 0; I < 13; ++I) CopyAndFlush(Sources[I], Out + "source" + std::to_string(I) + ".bin");
      }));

  All.push_back(Interleave(
      "members", "Extract", "CopyFileA+flush", Pairs, ClearSmalls,
      [&] {
        for (int I = 0; I < SmallCount; ++I) SmallReader.ExtractQueued("small" + std::to_string(I) + ".bin", Out);
        SmallReader.Settle();
      },
      [&] {
        for (int I = 0; I < SmallCount; ++I) CopyAndFlush(Smalls[I], Out + "small" + std::to_string(I) + ".bin");
      }));

  // A fresh catalogue each time, made and released outside the timing.
  std::unique_ptr<TZeroArchive> Reader;
  int Listed = 0;
  All.push_back(Interleave(
      "open", "Open", "scan", Pairs, [&] { Reader = std::make_unique<TZeroArchive>(ShowError); },
      [&] {
        Reader->Open(ManyPack);
        Listed = Reader->Files.Count();
      },
      [&] {
        if (ScanHeaders(ManyPack) != 10000) Fail("the scan does not see 10,000 members");
      }));
  if (Listed != 10000) Fail("Open does not list 10,000 members");

  ClearSmalls();
  for (const std::string& S : Smalls) Remove(S);
  Remove(SmallPack);

  // The installation of every component, 256 MiB in all, with its record, against the same
  // members installed as the run did before it kept a record. A file that stood there before and
  // is kept costs a write of the record before its move, behind the copy of the next member.
  const std::string Client = Dir + "client\\", Kept = Client + RecordFolder, Staged = Dir + "staged\\";
  CreateDirectoryA(Client.c_str(), nullptr);
  CreateDirectoryA(Staged.c_str(), nullptr);
  std::vector<std::string> Installed;  // relative to the client's folder
  {
    TZeroArchive Writer(ShowError);
    unsigned Seed = 200;
    for (const TComponentDef& Row : ComponentTable)
      for (int M = 0; M < Row.Count; ++M) {
        Installed.push_back(std::string(Row.SubDir) + Row.Members[M]);
        MakeFile(Staged + Row.Members[M], (Seed == 200 ? 40 : 9) * MiB, Seed++);
        Writer.Add(Staged + Row.Members[M]);
      }
    Writer.Save(Dir + "full.pck");
  }
  TZeroArchive FullReader(ShowError);
  FullReader.Open(Dir + "full.pck");
  // Every file there before (Every), or the client's own Larkpost.LNG alone, as on a first
  // installation, Speller\ made by the run.
  const auto PrepareClient = [&](bool Every) {
    for (const std::string& Name : Installed) {
      Remove(Kept + Name.substr(Name.find_last_of('\\') + 1) + ".kept");
      Remove(Client + Name);
      if (Every || Name == "Larkpost.LNG") {
        CreateDirectoryA((Client + "Speller").c_str(), nullptr);
        MakeFile(Client + Name, 1024, 7);
      }
    }
    if (!Every) RemoveDirectoryA((Client + "Speller").c_str());
    Remove(Kept + RecordFileName);
    Remove(Kept + UninstallerFileName);
  };
  std::vector<int> AllRows;
  for (int Row = 0; Row < ComponentCount; ++Row) AllRows.push_back(Row);
  for (const bool Every : {false, true})
  All.push_back(Interleave(
      Every ? "install*" : "install", "recorded", "extracted", Pairs, [&] { PrepareClient(Every); },
      [&] {
        if (!InstallComponents(FullReader, Client, AllRows) &&
            GetFileAttributesA((Kept + RecordFileName).c_str()) == INVALID_FILE_ATTRIBUTES)
          Fail("the recorded install is incomplete");
      },
      [&] {
        // The run as it was before the record: each row's folder, its members, a settle between rows.
        ForEachComponent(&TComponentDef::InstallOrder, [&](int Row) {
          FullReader.Settle();
          std::string Target;
          MakeRowFolder(Client, ComponentTable[Row], Target);
          for (int M = 0; M < ComponentTable[Row].Count; ++M) FullReader.ExtractQueued(ComponentTable[Row].Members[M], Target);
        });
        if (!FullReader.Settle()) Fail("the extraction is incomplete");
      }));
  for (const std::string& Name : Installed) {
    Remove(Client + Name);
    Remove(Kept + Name.substr(Name.find_last_of('\\') + 1) + ".kept");
    Remove(Staged + Name.substr(Name.find_last_of('\\') + 1));
  }
  Remove(Kept + RecordFileName);
  Remove(Kept + UninstallerFileName);
  RemoveDirectoryA(Kept.c_str());
  RemoveDirectoryA((Client + "Speller").c_str());
  RemoveDirectoryA(Client.c_str());
  RemoveDirectoryA(Staged.c_str());
  Remove(Dir + "full.pck");
  Remove(Out + "member.bin");
  Remove(Out + "copy.bin");
  Remove(Out + "saved.pck");
  for (int I = 0; I < 13; ++I) Remove(Out + "source" + std::to_string(I) + ".bin");
  RemoveDirectoryA(Out.c_str());
  for (const std::string& S : Sources) Remove(S);
  Remove(Big);
  Remove(BigPack);
  Remove(ManyPack);
  if (argc <= 1) RemoveDirectoryA(Dir.c_str());

  std::printf("extract/CopyFileA=%.2f save/CopyFileA=%.2f open/scan=%.2f\n", Median(All[0].Ratios),
              Median(All[1].Ratios), Median(All[5].Ratios));
  std::printf("extract/CopyFileA+flush=%.2f save/CopyFileA+flush=%.2f members/CopyFileA+flush=%.2f\n",
              Median(All[2].Ratios), Median(All[3].Ratios), Median(All[4].Ratios));
  std::printf("install recorded/extracted=%.3f (every file replaced and kept: %.3f)\n", Median(All[6].Ratios),
              Median(All[7].Ratios));
  return 0;
}
