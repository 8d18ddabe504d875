// pcktool's listing and check over arbitrary packs. The listing follows the walk and hides
// exactly the later of two names equal but for ASCII letter case; every finding is one line of
// printable text at an offset inside the pack, in offset order; no finding means a pack that
// installs cleanly, and each kind of trouble the listing shows is reported. Read from a file,
// as pcktool check reads it, the pack lists and checks the same as in memory.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzRequire.h"
#include "pcktool/PackFiles.h"
#include "pcktool/PackInfo.h"

namespace {

std::string Upper(std::string_view Name) {
  std::string S(Name);
  for (char& C : S)
    if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 'a' + 'A');
  return S;
}

bool Printable(std::string_view Text) {
  for (const unsigned char C : Text)
    if (C < 0x20 || C > 0x7E) return false;
  return !Text.empty();
}

// A letter and its other case in the code page's upper half: À and à, Š and š, Ÿ and ÿ.
bool UpperHalfCasePair(unsigned char X, unsigned char Y) {
  const unsigned char Low = X < Y ? X : Y, High = X < Y ? Y : X;
  if (Low >= 0xC0 && Low <= 0xDE && Low != 0xD7) return High == Low + 0x20;
  return (Low == 0x8A || Low == 0x8C || Low == 0x8E) ? High == Low + 0x10 : Low == 0x9F && High == 0xFF;
}

// Equal but for letter case, and apart under ASCII letter case: only the system's rules for the
// upper half tell the two apart, so the installer keeps one of them.
bool DifferOnlyOutsideAscii(std::string_view A, std::string_view B) {
  if (A.size() != B.size() || Upper(A) == Upper(B)) return false;
  for (size_t I = 0; I < A.size(); ++I)
    if (Upper(A.substr(I, 1)) != Upper(B.substr(I, 1)) && !UpperHalfCasePair(A[I], B[I])) return false;
  return true;
}

// Names that would write outside the folder or not into a file of that name on Windows.
bool PlainlyBad(std::string_view Name) {
  if (Name.empty() || Name == "." || Name == ".." || Name.back() == '.' || Name.back() == ' ') return true;
  for (const unsigned char C : Name)
    if (C < 0x20 || C == 0x7F ||
        std::string_view("/\\:<>\"|?*").find(static_cast<char>(C)) != std::string_view::npos)
      return true;
  const std::string Stem = Upper(Name.substr(0, Name.find('.')));
  for (const char* Device : {"CON", "PRN", "AUX", "NUL", "COM1", "COM9", "LPT1", "LPT9"})
    if (Stem == Device) return true;
  return false;
}

void CheckListing(std::string_view Bytes, const TPackListing& L) {
  // The same walk as the format's own.
  TZeroWalk Walk(static_cast<int64_t>(Bytes.size()));
  size_t Index = 0;
  while (!Walk.Done()) {
    std::string Read(Bytes.substr(static_cast<size_t>(Walk.Next()), ZeroHeaderSize));
    TZeroMember M;
    if (!Walk.Take(Read.data(), static_cast<int64_t>(Read.size()), M)) break;
    FUZZ_REQUIRE(Index < L.Members.size());
    const TListedMember& Listed = L.Members[Index++];
    FUZZ_REQUIRE(Listed.HeaderOffset == M.HeaderOffset && Listed.DataOffset == M.DataOffset &&
                 Listed.DataSize == M.DataSize && Listed.Name == M.Name && Listed.Reserved == M.Reserved);
  }
  FUZZ_REQUIRE(Index == L.Members.size());
  FUZZ_REQUIRE(L.End == Walk.End() && L.At == Walk.At() && L.Size == static_cast<int64_t>(Bytes.size()));

  // A member is hidden by the first earlier one of its name, ASCII letter case aside.
  std::vector<std::string> Seen;
  for (size_t I = 0; I < L.Members.size(); ++I) {
    const TListedMember& M = L.Members[I];
    int First = -1;
    for (size_t J = 0; J < I && First < 0; ++J)
      if (Upper(L.Members[J].Name) == Upper(M.Name)) First = static_cast<int>(J);
    FUZZ_REQUIRE(M.HiddenBy == First);
    FUZZ_REQUIRE(FindMember(L, M.Name) == (First < 0 ? static_cast<int>(I) : First));
  }

  // A component is offered when any of its files is listed, whole when all are.
  for (int Row = 0; Row < ComponentCount; ++Row) {
    const TComponentDef& Def = ComponentTable[Row];
    int Found = 0;
    for (int K = 0; K < Def.Count; ++K) {
      const int M = L.Components[Row].Member[K];
      FUZZ_REQUIRE(M == FindMember(L, Def.Members[K]));
      if (M >= 0) {
        ++Found;
        FUZZ_REQUIRE(L.Members[M].HiddenBy < 0 && Upper(L.Members[M].Name) == Upper(Def.Members[K]));
      }
    }
    const TComponentState Expected = Found == 0           ? TComponentState::Absent
                                     : Found == Def.Count ? TComponentState::Complete
                                                          : TComponentState::Partial;
    FUZZ_REQUIRE(L.Components[Row].State == Expected);
  }
}

// The findings that must be there for what the listing shows.
void CheckFindings(const TPackListing& L, const std::vector<TFinding>& Findings) {
  static const std::set<std::string> Codes = {"bad-name",          "name-padding",   "reserved-bytes",
                                              "hidden-duplicate",  "case-rules",     "unused-member",
                                              "partial-component", "no-members",     "no-component",
                                              "cut-header",        "trailing-bytes", "bad-magic",
                                              "negative-size",     "limit",          "past-end"};
  for (size_t I = 0; I < Findings.size(); ++I) {
    const TFinding& F = Findings[I];
    FUZZ_REQUIRE(Codes.count(F.Code));
    FUZZ_REQUIRE(Printable(F.Message));
    FUZZ_REQUIRE(F.Offset >= 0 && F.Offset <= L.Size);
    if (I > 0) FUZZ_REQUIRE(Findings[I - 1].Offset <= F.Offset);
  }
  auto Has = [&](const char* Code, int64_t Offset) {
    for (const TFinding& F : Findings)
      if (F.Code == Code && F.Offset == Offset) return true;
    return false;
  };

  bool Clean = L.End == TWalkEnd::EndOfFile && !L.Members.empty();
  switch (L.End) {
    case TWalkEnd::EndOfFile: break;
    case TWalkEnd::CutHeader: FUZZ_REQUIRE(Has("cut-header", L.At) || Has("trailing-bytes", L.At)); break;
    case TWalkEnd::BadMagic: FUZZ_REQUIRE(Has("bad-magic", L.At)); break;
    case TWalkEnd::NegativeSize: FUZZ_REQUIRE(Has("negative-size", L.At)); break;
    case TWalkEnd::PastEnd: FUZZ_REQUIRE(Has("past-end", L.At)); break;
    case TWalkEnd::Limit: FUZZ_REQUIRE(Has("limit", L.At)); break;
  }
  std::vector<bool> Used(L.Members.size());
  for (int Row = 0; Row < ComponentCount; ++Row) {
    for (const int M : L.Components[Row].Member)
      if (M >= 0) Used[M] = true;
    if (L.Components[Row].State == TComponentState::Partial) {
      Clean = false;
      bool Reported = false;
      for (const TFinding& F : Findings) Reported = Reported || F.Code == "partial-component";
      FUZZ_REQUIRE(Reported);
    }
  }
  for (size_t I = 0; I < L.Members.size(); ++I) {
    const TListedMember& M = L.Members[I];
    const int64_t At = M.HeaderOffset;
    if (M.HiddenBy >= 0) FUZZ_REQUIRE(Has("hidden-duplicate", At));
    if (PlainlyBad(M.Name)) FUZZ_REQUIRE(NameProblem(M.Name));
    if (NameProblem(M.Name)) FUZZ_REQUIRE(Has("bad-name", At));
    if (M.ReservedBytes) FUZZ_REQUIRE(Has("reserved-bytes", At));
    if (M.NamePadding) FUZZ_REQUIRE(Has("name-padding", At));
    if (M.HiddenBy < 0 && !Used[I]) FUZZ_REQUIRE(Has("unused-member", At));
    Clean = Clean && M.HiddenBy < 0 && !NameProblem(M.Name) && !M.ReservedBytes && !M.NamePadding && Used[I];
    if (M.HiddenBy >= 0) continue;
    for (size_t J = 0; J < I; ++J)
      if (L.Members[J].HiddenBy < 0 && DifferOnlyOutsideAscii(L.Members[J].Name, M.Name))
        FUZZ_REQUIRE(Has("case-rules", At));
  }
  // Whether the system's case rules part two names is the one finding this cannot judge.
  if (Clean)
    for (const TFinding& F : Findings) FUZZ_REQUIRE(F.Code == "case-rules");
  if (Findings.empty()) FUZZ_REQUIRE(Clean);
}

// The quoted name is printable and reads back as the name.
void CheckQuote(std::string_view Name) {
  const std::string Q = QuoteName(Name);
  FUZZ_REQUIRE(Printable(Q) && Q.size() >= 2 && Q.front() == '"' && Q.back() == '"');
  std::string Back;
  for (size_t I = 1; I + 1 < Q.size(); ++I) {
    if (Q[I] != '\\') {
      FUZZ_REQUIRE(Q[I] != '"');
      Back += Q[I];
    } else if (Q[I + 1] == 'x') {
      Back += static_cast<char>(std::stoi(Q.substr(I + 2, 2), nullptr, 16));
      I += 3;
    } else {
      Back += Q[++I];
    }
  }
  FUZZ_REQUIRE(Back == Name);
}

// The pack as pcktool check reads it: a file, through its own file access.
TPackListing ListAsFile(std::string_view Bytes) {
  static const int Fd = memfd_create("pack", 0);
  FUZZ_REQUIRE(Fd >= 0 && ftruncate(Fd, 0) == 0);
  FUZZ_REQUIRE(pwrite(Fd, Bytes.data(), Bytes.size(), 0) == static_cast<ssize_t>(Bytes.size()));
  TPackReader Pack = OpenPack("/proc/self/fd/" + std::to_string(Fd));
  return ListPackFile(Pack);
}

bool Same(const std::vector<TFinding>& A, const std::vector<TFinding>& B) {
  return std::equal(A.begin(), A.end(), B.begin(), B.end(), [](const TFinding& X, const TFinding& Y) {
    return X.Code == Y.Code && X.Offset == Y.Offset && X.Message == Y.Message;
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string_view Bytes(reinterpret_cast<const char*>(Data), Size);
  const TPackListing L = ListPack(Bytes);
  CheckListing(Bytes, L);
  const std::vector<TFinding> Findings = CheckPack(L);
  CheckFindings(L, Findings);
  for (const TListedMember& M : L.Members) CheckQuote(M.Name);

  const TPackListing OnDisk = ListAsFile(Bytes);
  FUZZ_REQUIRE(OnDisk.Members.size() == L.Members.size() && OnDisk.End == L.End && OnDisk.At == L.At &&
               OnDisk.StopBytes == L.StopBytes);
  FUZZ_REQUIRE(Same(CheckPack(OnDisk), Findings));
  return 0;
}
