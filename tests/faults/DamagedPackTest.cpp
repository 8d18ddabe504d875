// Thousands of damaged packs through Open and Extract in this process: every pack must be
// read to an end without a message, list exactly the members whose headers were whole, and
// every listed member must come out whole or be reported once and leave no file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "DamagedPacks.h"
#include "Guard.h"
#include "archive/ZeroArc.h"
#include "common/BoxRecorder.h"
#include "common/TempDir.h"
#include "common/Wide.h"

namespace {

using namespace packgen;

// Totals for the whole run, not for one pack. A pack with two faults adds to two entries of
// Faults, so their sum can exceed Packs. ExtractErrors counts refusals that were due; Mismatches,
// Exceptions and LeftBehind must end at zero.
struct Figures {
  int Packs = 0;
  int SweepPacks = 0;
  int CollidingPacks = 0;
  int Faults[FaultKinds] = {};
  int Listed = 0;
  int Extracted = 0;
  int ExtractErrors = 0;
  int NotFileNames = 0;  // listed under a name that is no plain file name: not extracted
  int Mismatches = 0;
  int Exceptions = 0;
  int LeftBehind = 0;
};

// Base 0 accepts decimal, 0x for hexadecimal and a leading 0 for octal. An unset or empty variable
// gives Default, but text that is no number gives 0.
uint64_t EnvNumber(const char* Name, uint64_t Default) {
  const char* V = std::getenv(Name);
  return V && *V ? std::strtoull(V, nullptr, 0) : Default;
}

// Makes bytes readable that would not print: a byte 0 comes out as "00", a sharp s as "df". The
// loop variable is unsigned because a negative char would index before Digits.
std::string Hex(const std::string& S) {
  static const char Digits[] = "0123456789abcdef";
  std::string H;
  for (unsigned char C : S.substr(0, 40)) H += {Digits[C >> 4], Digits[C & 15]};
  return H + (S.size() > 40 ? "..." : "");
}

// One object serves all packs of a run: each overwrites the same pack file and extracts into the
// same folder, which is why Check empties that folder before it returns.
class DamagedPackRun {
public:
  DamagedPackRun() : Pack(Dir / "LNGPACK.PCK"), Out(Dir / "out\\") {
    CreateDirectoryA(Out.substr(0, Out.size() - 1).c_str(), nullptr);
  }

  void Check(const std::string& Bytes, const std::string& Label) {
    ++F.Packs;
    Guard.Begin(Label.c_str());
    WriteFileBytes(Pack, Bytes);
    const std::vector<Listed> Expected = ExpectedCatalogue(Bytes);

    TZeroArchive A(ShowError);
    Run(Label, "Open", [&] { A.Open(Pack); });
    bool ErrorBoxes;
    const std::vector<std::string> OpenBoxes = Boxes.TakeErrors(ErrorBoxes);
    if (!OpenBoxes.empty()) Fail(Label, "Open showed \"" + OpenBoxes[0] + "\"");
    if (A.ArchiveName != Pack) Fail(Label, "ArchiveName is \"" + A.ArchiveName + "\"");
    CompareCatalogue(A, Expected, Label);

    std::set<std::string> Written;  // upper-cased names of members extracted whole
    for (const Listed& L : Expected) {
      if (L.Name.empty()) {
        // Its destination is the folder itself, which no file can replace: one error, and
        // the folder stays.
        bool WentIn = true;
        Run(Label, "Extract of the empty name", [&] { WentIn = A.Extract("", Out); });
        if (WentIn || Boxes.TakeErrors() != std::vector<std::string>{"Error writing file " + Out} ||
            !(GetFileAttributesA(Out.c_str()) & FILE_ATTRIBUTE_DIRECTORY))
          Fail(Label, "Extract of the empty name");
        ++F.ExtractErrors;
        continue;
      }
      if (!PlainFileName(L.Name)) {
        ++F.NotFileNames;
        continue;
      }
      const std::string Dest = Out + L.Name;
      bool WentIn = false;
      Run(Label, "Extract " + L.Name, [&] { WentIn = A.Extract(L.Name, Out); });
      const std::vector<std::string> Shown = Boxes.TakeErrors(ErrorBoxes);
      const std::vector<std::string> OneError = {"Error writing file " + Dest};
      // With data at offset 284 and size 40, a file of 324 bytes holds the member whole and one of
      // 323 does not.
      const bool Whole = DataWhole(L, Bytes.size());
      // A path too long for the system may fail to be created; that too must be reported.
      const bool MayFail = !Whole || Dest.size() >= MAX_PATH;
      // What Extract answers agrees with what it showed and left.
      if (WentIn && Shown.empty() && Whole && FileExists(Dest) &&
          ReadFileBytes(Dest) == Bytes.substr(L.DataOffset, L.DataSize)) {
        ++F.Extracted;
        // The key was upper-cased by the same system call that ClearOut applies to the names it
        // finds on disk, so the two can be compared byte for byte.
        Written.insert(L.Key);
      } else if (!WentIn && MayFail && Shown == OneError && ErrorBoxes && !FileExists(Dest)) {
        // A whole member with a path below MAX_PATH cannot be counted here: even a properly
        // reported error falls through to the failure below.
        ++F.ExtractErrors;
      } else {
        Fail(Label, "Extract " + L.Name + " (offset " + std::to_string(L.DataOffset) + ", size " +
                        std::to_string(L.DataSize) + ", file " + std::to_string(Bytes.size()) +
                        "): " + std::to_string(Shown.size()) + " boxes" +
                        (Shown.empty() ? "" : ", \"" + Shown[0] + "\"") + (WentIn ? ", answered true" : "") +
                        (FileExists(Dest) ? ", file present" : ", no file"));
      }
    }
    ClearOut(Written, Label);
    Guard.End();
  }

  void PrintFigures() const {
    std::printf(
        "packs: %d tried (%d prefixes of one valid pack, %d generated damaged, %d of colliding names)\n",
        F.Packs, F.SweepPacks, F.Packs - F.SweepPacks - F.CollidingPacks, F.CollidingPacks);
    std::printf("faults injected by kind:");
    for (int K = 0; K < FaultKinds; ++K)
      std::printf("%s %s %d", K ? "," : "", FaultName(static_cast<Fault>(K)), F.Faults[K]);
    std::printf("\nmembers listed %d: extracted whole %d, reported and removed %d, no plain file name %d\n",
                F.Listed, F.Extracted, F.ExtractErrors, F.NotFileNames);
    std::printf("crashes 0, hangs 0, exceptions let out %d, files left behind %d, mismatches %d\n",
                F.Exceptions, F.LeftBehind, F.Mismatches);
    std::fflush(stdout);
  }

  // Public because the test itself adds the sweep, colliding and fault counts: Check is not told
  // where a pack came from.
  Figures F;

private:
  // An exception is recorded against the pack and swallowed, so the remaining packs still run. It
  // counts in Exceptions and, through Fail, in Mismatches.
  template <typename Fn>
  void Run(const std::string& Label, const std::string& What, Fn Op) {
    try {
      Op();
    } catch (const std::exception& E) {
      ++F.Exceptions;
      Fail(Label, What + " let out \"" + E.what() + "\"");
    } catch (...) {
      ++F.Exceptions;
      Fail(Label, What + " let out an exception");
    }
  }

  // The expected keys are all distinct under the catalogue's comparison, so an equal count with
  // each key found leaves no room for an extra member. The order of listing is not compared.
  void CompareCatalogue(const TZeroArchive& A, const std::vector<Listed>& Expected,
                        const std::string& Label) {
    F.Listed += static_cast<int>(Expected.size());
    if (A.Files.Count() != static_cast<int>(Expected.size()))
      Fail(Label, "lists " + std::to_string(A.Files.Count()) + " members, expected " +
                      std::to_string(Expected.size()));
    for (const Listed& L : Expected) {
      const int I = A.Files.IndexOf(L.Key);
      const auto* E = I < 0 ? nullptr : dynamic_cast<const TZeroFile*>(A.Files.Objects(I));
      if (!E) {
        Fail(Label, "member \"" + L.Name + "\" (" + Hex(L.Name) + ") not found");
      } else if (E->Name != L.Name || E->DataOffset != L.DataOffset || E->DataSize != L.DataSize ||
                 E->Reserved != L.Reserved) {
        Fail(Label, "member \"" + L.Name + "\" listed as \"" + E->Name + "\" at " +
                        std::to_string(E->DataOffset) + " size " + std::to_string(E->DataSize) +
                        ", expected " + std::to_string(L.DataOffset) + " size " + std::to_string(L.DataSize));
      }
    }
  }

  // Everything in the output folder must be a member that came out whole; the rest is left behind.
  void ClearOut(const std::set<std::string>& Written, const std::string& Label) {
    WIN32_FIND_DATAA D;
    HANDLE Find = FindFirstFileA((Out + "*").c_str(), &D);
    if (Find == INVALID_HANDLE_VALUE) return;
    do {
      std::string Name = D.cFileName;
      if (Name == "." || Name == "..") continue;
      std::string Key = Name;
      CharUpperBuffA(Key.data(), static_cast<DWORD>(Key.size()));
      if (!Written.count(Key)) {
        ++F.LeftBehind;
        Fail(Label, "file left behind: " + Name);
      }
      // A long name makes a path beyond what the plain calls take.
      const std::wstring Path = FsPath(Out + Name, CP_ACP);
      // A read-only file cannot be deleted, so its attributes are reset first.
      SetFileAttributesW(Path.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (D.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        RemoveDirectoryW(Path.c_str());
      else
        DeleteFileW(Path.c_str());
    } while (FindNextFileA(Find, &D));
    FindClose(Find);
  }

  // Every mismatch is counted but only the first 30 are printed, so one systematic error does not
  // flood the log; the final check on Mismatches still sees them all.
  void Fail(const std::string& Label, const std::string& What) {
    if (++F.Mismatches <= 30) ADD_FAILURE() << Label << ": " << What;
  }

  // Dir must stay declared before Pack and Out: members are initialised in declaration order, and
  // both paths are built from it.
  TempDir Dir;
  std::string Pack, Out;
  BoxRecorder Boxes;
  CaseGuard Guard{20000};
};

TEST(DamagedPacks, OpenAndExtractSurviveEveryDamage) {
  // FLT_SEED and FLT_PACKS vary the run; FLT_ONLY=<seed> repeats one generated pack.
  const uint64_t Only = EnvNumber("FLT_ONLY", 0);
  const uint64_t Seed = EnvNumber("FLT_SEED", 20261215);
  const uint64_t Count = EnvNumber("FLT_PACKS", 2000);
  DamagedPackRun Run;

  if (!Only) {
    const std::string Valid = SweepPack();
    // The full length is left out: the 909-byte pack gives 909 prefixes, from empty to 908 bytes.
    for (size_t Cut = 0; Cut < Valid.size(); ++Cut) {
      Run.Check(Valid.substr(0, Cut), "prefix of " + std::to_string(Cut) + " bytes");
      ++Run.F.SweepPacks;
      ++Run.F.Faults[static_cast<int>(Fault::Cut)];
    }
  }
  if (!Only) {
    // The default of 2000 makes 500 of these. The seed in their label is one for
    // CollidingNamesPack, which FLT_ONLY does not repeat.
    for (uint64_t I = 0; I < Count / 4; ++I) {
      Run.Check(CollidingNamesPack(Seed + I), "colliding names, seed " + std::to_string(Seed + I));
      ++Run.F.CollidingPacks;
    }
  }
  for (uint64_t I = 0; I < (Only ? 1 : Count); ++I) {
    // The factor keeps runs with neighbouring seeds apart: seed 1 starts at 1000003 and seed 2 at
    // 2000006, so runs of up to 1000003 packs share none. FLT_ONLY takes this computed number, as
    // Describe prints it, not the value of FLT_SEED.
    const DamagedPack P = MakeDamagedPack(Only ? Only : Seed * 1000003 + I);
    for (Fault K : P.Faults) ++Run.F.Faults[static_cast<int>(K)];
    Run.Check(P.Bytes, P.Describe());
  }
  Run.PrintFigures();
  EXPECT_EQ(Run.F.Exceptions, 0);
  EXPECT_EQ(Run.F.LeftBehind, 0);
  EXPECT_EQ(Run.F.Mismatches, 0);
}

}  // namespace
