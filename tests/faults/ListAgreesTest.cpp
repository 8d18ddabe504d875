// pcktool's listing and the installer's catalogue over every pack of the damaged-pack generator.
// Both walk the headers alike, so every catalogue entry is a member pcktool lists under the same
// name, offset and size, and every member pcktool lists as not hidden is in the catalogue;
// where the system's comparison holds two names equal that differ beyond ASCII letter case,
// the catalogue keeps only the first, and pcktool's check must say so.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "DamagedPacks.h"
#include "archive/ZeroArc.h"
#include "common/BoxRecorder.h"
#include "common/TempDir.h"
#include "pcktool/PackInfo.h"

namespace {

using namespace packgen;

std::string Upper(std::string S) {
  if (!S.empty()) CharUpperBuffA(S.data(), static_cast<DWORD>(S.size()));
  return S;
}

struct Figures {
  int Packs = 0;
  int Entries = 0;  // catalogue entries, each matched to a member pcktool lists
  int Hidden = 0;   // members pcktool lists as hidden by an ASCII twin
  int Flagged = 0;  // members only the system's comparison hides, flagged by check
  int Failures = 0;
};

class Comparison {
public:
  Comparison() : Pack(Dir / "LNGPACK.PCK") {}

  void Compare(const std::string& Bytes, const std::string& Label) {
    ++F.Packs;
    WriteFileBytes(Pack, Bytes);
    TZeroArchive A(ShowError);
    A.Open(Pack);
    if (!Boxes.TakeErrors().empty()) Fail(Label, "Open showed a box");
    const TPackListing L = ListPack(Bytes);
    const std::vector<TFinding> Findings = CheckPack(L);

    // Every catalogue entry is a member pcktool lists and does not hide.
    for (int I = 0; I < A.Files.Count(); ++I) {
      const auto* E = dynamic_cast<const TZeroFile*>(A.Files.Objects(I));
      const TListedMember* M = MemberAt(L, E->DataOffset);
      if (!M || M->Name != E->Name || M->DataSize != E->DataSize || M->Reserved != E->Reserved ||
          M->HiddenBy >= 0)
        Fail(Label, "catalogue entry at " + std::to_string(E->DataOffset) + " is not in pcktool's list");
      ++F.Entries;
    }
    // Every member pcktool does not hide is the catalogue's entry for its name, or flagged.
    for (const TListedMember& M : L.Members) {
      if (M.HiddenBy >= 0) {
        ++F.Hidden;
        continue;
      }
      const int I = A.Files.IndexOf(Upper(M.Name));
      const auto* E = I < 0 ? nullptr : dynamic_cast<const TZeroFile*>(A.Files.Objects(I));
      if (E && E->DataOffset == M.DataOffset) continue;
      if (E && Flagged(Findings, M.HeaderOffset)) {
        ++F.Flagged;
        continue;
      }
      Fail(Label, "member " + QuoteName(M.Name) + " at " + std::to_string(M.HeaderOffset) +
                      (E ? " is hidden by the catalogue's " + QuoteName(E->Name) + " unflagged"
                         : " is not in the catalogue"));
    }
  }

  Figures F;

private:
  static const TListedMember* MemberAt(const TPackListing& L, int32_t DataOffset) {
    for (const TListedMember& M : L.Members)
      if (M.DataOffset == DataOffset) return &M;
    return nullptr;
  }

  static bool Flagged(const std::vector<TFinding>& Findings, int64_t At) {
    for (const TFinding& Finding : Findings)
      if (Finding.Code == "case-rules" && Finding.Offset == At) return true;
    return false;
  }

  void Fail(const std::string& Label, const std::string& What) {
    if (++F.Failures <= 30) ADD_FAILURE() << Label << ": " << What;
  }

  TempDir Dir;
  std::string Pack;
  BoxRecorder Boxes;
};

TEST(ListAgrees, PcktoolListsWhatTheCatalogueHolds) {
  Comparison C;
  const std::string Valid = SweepPack();
  for (size_t Cut = 0; Cut <= Valid.size(); ++Cut)
    C.Compare(Valid.substr(0, Cut), "prefix of " + std::to_string(Cut) + " bytes");
  for (uint64_t Seed = 1; Seed <= 500; ++Seed)
    C.Compare(CollidingNamesPack(Seed), "colliding names, seed " + std::to_string(Seed));
  for (uint64_t Seed = 1; Seed <= 2000; ++Seed) {
    const DamagedPack P = MakeDamagedPack(Seed * 7919);
    C.Compare(P.Bytes, P.Describe());
  }
  std::printf(
      "packs %d: catalogue entries %d, all in pcktool's list; hidden by an ASCII twin %d; "
      "hidden only by the system's comparison, and flagged by check, %d\n",
      C.F.Packs, C.F.Entries, C.F.Hidden, C.F.Flagged);
  EXPECT_EQ(C.F.Failures, 0);
}

}  // namespace
