/*
 * Turns the bytes of a pack into a listing, and a listing into findings. ListPack lets a TZeroWalk
 * choose each read and judge each header, then sorts a hashed name index, marks repeated names
 * from it, and last resolves the component table through FindMember, which needs that index
 * sorted. CheckPack works on the finished listing alone and reads nothing from the pack. Names are
 * matched by folding ASCII letters; the looser key serves just to warn of names that the system
 * might hold equal.
 */
#include "pcktool/PackInfo.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "pack/NewFileNames.h"

namespace {

// The installer's upper-casing as it stands for ASCII letters; other bytes are the system's.
char Fold(char C) { return C >= 'a' && C <= 'z' ? static_cast<char>(C - 'a' + 'A') : C; }

std::string FoldAscii(std::string_view Name) {
  std::string Key(Name);
  std::transform(Key.begin(), Key.end(), Key.begin(), Fold);
  return Key;
}

// Both ends are given to std::equal, so names of different length are unequal and neither is read
// past its end.
bool EqualFolded(std::string_view A, std::string_view B) {
  return std::equal(A.begin(), A.end(), B.begin(), B.end(),
                    [](char X, char Y) { return Fold(X) == Fold(Y); });
}

// FNV-1a over the folded bytes.
uint64_t FoldedHash(std::string_view Name) {
  uint64_t H = 0xCBF29CE484222325;
  // The cast to unsigned char matters: a negative char would be sign-extended and flip the upper
  // bits of the hash too. The product wraps modulo 2^64, as FNV-1a intends.
  for (const char C : Name) H = (H ^ static_cast<unsigned char>(Fold(C))) * 0x100000001B3;
  return H;
}

bool IsControl(unsigned char C) { return C < 0x20 || C == 0x7F; }

// A key under which names are equal when the system's comparison might hold them equal: it
// passes over control bytes and the soft hyphen, reads a few bytes as the ASCII they stand for
// (the sharp s as ss, the ligatures ae and oe, the thorn as th, the modifier circumflex as ^),
// and folds other letters outside ASCII by the code page, which only the system knows; so every
// other such byte stands for any other.
std::string LooseKey(std::string_view Name) {
  static const struct {
    unsigned char Byte;
    const char* As;
  } Read[] = {{0xAD, ""},   {0xDF, "SS"}, {0xC6, "AE"}, {0xE6, "AE"}, {0x8C, "OE"},
              {0x9C, "OE"}, {0xDE, "TH"}, {0xFE, "TH"}, {0x88, "^"}};
  std::string Key;
  // Letters are folded first, so the table's upper-case replacements fit in: "Stra\xDFe.lng" and
  // "strasse.LNG" both give STRASSE.LNG, while \xC4 and \xE4 both become the byte 0x80.
  for (const unsigned char C : FoldAscii(Name)) {
    if (IsControl(C)) continue;
    const auto As =
        std::find_if(std::begin(Read), std::end(Read), [C](const auto& R) { return R.Byte == C; });
    if (As != std::end(Read))
      Key += As->As;
    else
      Key += static_cast<char>(C >= 0x80 ? 0x80 : C);
  }
  return Key;
}

// Count must not exceed the size of the name field, as memcmp reads that many bytes of Zeros as
// well. A Count of 0 answers true.
bool AllZero(const void* Bytes, size_t Count) {
  static const char Zeros[sizeof TZeroHeader::Name] = {};
  return std::memcmp(Bytes, Zeros, Count) == 0;
}

std::string Plural(int64_t N, const char* Word) {
  return std::to_string(N) + " " + Word + (N == 1 ? "" : "s");
}

}  // namespace

const char* ComponentStateName(TComponentState State) {
  switch (State) {
    case TComponentState::Absent: return "absent";
    case TComponentState::Partial: return "partial";
    case TComponentState::Complete: return "complete";
  }
  // Reached only by a value outside the enumeration, so that the caller still gets a string.
  return "?";
}

TPackListing ListPack(int64_t Size, const TReadAt& ReadAt) {
  TPackListing L;
  L.Size = Size;
  TZeroWalk Walk(Size);
  TZeroHeader Header;
  TZeroMember Member;
  while (!Walk.Done()) {
    const int64_t Count = ReadAt(Walk.Next(), &Header, ZeroHeaderSize);
    if (!Walk.Take(&Header, Count, Member)) {
      // Only the Count bytes that arrived are kept: Header is reused from one round to the next,
      // so after a short read its tail does not belong to this header.
      L.StopBytes.assign(reinterpret_cast<const char*>(&Header), static_cast<size_t>(Count));
      break;
    }
    TListedMember Listed;
    // Assigns the TZeroMember part alone; HiddenBy keeps its -1 until the index is built.
    static_cast<TZeroMember&>(Listed) = std::move(Member);
    // A name that fills the whole field leaves 0 bytes to look at, which counts as no padding.
    Listed.NamePadding = !AllZero(Header.Name + Header.NameLength, sizeof Header.Name - Header.NameLength);
    Listed.ReservedBytes = !AllZero(Header.Reserved, sizeof Header.Reserved);
    L.Members.push_back(std::move(Listed));
  }
  L.End = Walk.End();
  L.At = Walk.At();

  // Sorted once rather than a table grown member by member: a pack may hold a great many.
  L.ByName.reserve(L.Members.size());
  for (int I = 0; I < static_cast<int>(L.Members.size()); ++I)
    L.ByName.emplace_back(FoldedHash(L.Members[I].Name), I);
  // Pairs sort by hash and then by index, so among equal hashes the member earliest in the file
  // comes first. Both the search for duplicates below and FindMember rely on this.
  std::sort(L.ByName.begin(), L.ByName.end());
  std::vector<int> Firsts;  // within one hash, the first member of each name
  for (auto Run = L.ByName.begin(); Run != L.ByName.end();) {
    const auto End = std::find_if(Run, L.ByName.end(), [&](const auto& P) { return P.first != Run->first; });
    Firsts.clear();
    // One hash may cover different names, so each is compared in full with the first of every name
    // met in this run. With members 0 "a.lng", 3 "A.LNG" and 5 "a.LNG", member 0 enters Firsts and
    // both others get HiddenBy 0: HiddenBy leads straight to the visible member, never to another
    // hidden one.
    for (; Run != End; ++Run) {
      TListedMember& M = L.Members[Run->second];
      const auto First = std::find_if(Firsts.begin(), Firsts.end(),
                                      [&](int F) { return EqualFolded(L.Members[F].Name, M.Name); });
      if (First == Firsts.end())
        Firsts.push_back(Run->second);
      else
        M.HiddenBy = *First;
    }
  }

  // Must follow the sort, since FindMember searches ByName by halves.
  for (int Row = 0; Row < ComponentCount; ++Row) {
    const TComponentDef& Def = ComponentTable[Row];
    TComponentInfo& Info = L.Components[Row];
    int Found = 0;
    for (int K = 0; K < Def.Count; ++K) {
      Info.Member[K] = FindMember(L, Def.Members[K]);
      if (Info.Member[K] >= 0) ++Found;
    }
    // Nothing found is tested first, then everything found; what remains is Partial, which a row
    // of one file can therefore never be.
    Info.State = Found == 0           ? TComponentState::Absent
                 : Found == Def.Count ? TComponentState::Complete
                                      : TComponentState::Partial;
  }
  return L;
}

TPackListing ListPack(std::string_view Bytes) {
  const auto Size = static_cast<int64_t>(Bytes.size());
  // The lambda holds a view, not a copy, so Bytes must stay alive until ListPack returns; the
  // listing keeps no reference to it.
  return ListPack(Size, [Bytes, Size](int64_t Offset, void* Buffer, int64_t Count) -> int64_t {
    // Without this, an offset past the end would make Count negative, and memcpy would take it as
    // a huge size.
    if (Offset >= Size) return 0;
    Count = std::min(Count, Size - Offset);
    std::memcpy(Buffer, Bytes.data() + Offset, static_cast<size_t>(Count));
    return Count;
  });
}

int FindMember(const TPackListing& Listing, std::string_view Name) {
  const uint64_t Hash = FoldedHash(Name);
  // No index is below -1, so the search lands on the first entry with this hash. The loop then
  // steps over other names of the same hash, and the first match is the earliest member, the one
  // that hides the rest.
  for (auto It = std::lower_bound(Listing.ByName.begin(), Listing.ByName.end(), std::make_pair(Hash, -1));
       It != Listing.ByName.end() && It->first == Hash; ++It)
    if (EqualFolded(Listing.Members[It->second].Name, Name)) return It->second;
  return -1;
}

// The first reason that applies is the one returned, so the order of the tests decides the
// message.
const char* NameProblem(std::string_view Name) {
  // Has to come before the test of the last character, as back() needs a name that is not empty.
  if (Name.empty()) return "it is empty";
  if (Name == "." || Name == "..") return "it names a folder";
  if (Name.find_first_of("/\\") != std::string_view::npos) return "it holds a path separator";
  if (Name.find(':') != std::string_view::npos) return "it holds a colon, which names a drive or a stream";
  if (std::any_of(Name.begin(), Name.end(), [](char C) { return IsControl(static_cast<unsigned char>(C)); }))
    return "it holds a control byte";
  if (Name.find_first_of("<>\"|?*") != std::string_view::npos)
    return "it holds a character that Windows does not allow in file names";
  if (Name.back() == '.' || Name.back() == ' ')
    return "it ends with a dot or a blank, which Windows drops from file names";

  // Windows opens a device for these, whatever extension follows and with blanks before it.
  std::string Base = FoldAscii(Name.substr(0, Name.find('.')));
  // For "com1 .lng" the part before the dot is "COM1 ", and this leaves "COM1". If there are only
  // blanks, the search gives npos, npos + 1 wraps to 0, and Base is emptied.
  Base.erase(Base.find_last_not_of(' ') + 1);
  static const char* const Devices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  // Exactly four characters are required: "COM1" is a device name here, while "COM10" and "COM0"
  // are not.
  const bool Numbered = Base.size() == 4 &&
                        (Base.compare(0, 3, "COM") == 0 || Base.compare(0, 3, "LPT") == 0) &&
                        std::string_view("123456789\xB9\xB2\xB3").find(Base[3]) != std::string_view::npos;
  if (Numbered || std::find(std::begin(Devices), std::end(Devices), Base) != std::end(Devices))
    return "it is the name of a device on Windows";
  if (NamesNewFile(Name)) return "it ends in .~LngPack, which the installer and pcktool keep for their new files";
  return nullptr;
}

std::string QuoteName(std::string_view Name) {
  static const char Hex[] = "0123456789ABCDEF";
  std::string S = "\"";
  // Read as unsigned so that the shift below gives 0 to 15: the byte 0xE4 picks digits 14 and 4
  // and is written \xE4.
  for (const unsigned char C : Name) {
    // Escaping the backslash itself keeps a name that really contains the text \xE4 apart from one
    // with the byte 0xE4.
    if (C == '\\' || C == '"') {
      S += '\\';
      S += static_cast<char>(C);
    } else if (C >= 0x20 && C < 0x7F) {
      S += static_cast<char>(C);
    } else {
      S += "\\x";
      S += Hex[C >> 4];
      S += Hex[C & 15];
    }
  }
  return S + "\"";
}

std::vector<TFinding> CheckPack(const TPackListing& L) {
  std::vector<TFinding> F;
  // Each message a sentence of its own.
  const auto Add = [&F](const char* Code, int64_t Offset, std::string Message) {
    if (Message[0] >= 'a' && Message[0] <= 'z') Message[0] = static_cast<char>(Message[0] - 'a' + 'A');
    F.push_back({Code, Offset, Message + "."});
  };
  const auto Name = [&L](int Index) { return QuoteName(L.Members[Index].Name); };
  // The bytes from where the walk stopped to the end of the pack.
  const int64_t Ignored = L.Size - L.At;

  // ListPack leaves Damage empty, so this arises only where a caller has filled it in before the
  // check.
  if (!L.Damage.empty())
    Add("damaged-bundle", 0, L.Damage + ": the installer refuses it, and the file must be downloaded or made again");

  // Table names as well as members: the installer looks the table up with the system's rules.
  std::unordered_map<std::string, std::string> Loose;  // loose key -> the first name under it
  // The table goes in before the members, so a member that merely resembles a component's file
  // name is reported against that name.
  for (const TComponentDef& Def : ComponentTable)
    for (int K = 0; K < Def.Count; ++K) Loose.emplace(LooseKey(Def.Members[K]), Def.Members[K]);

  // Marks the members that FindMember chose for a row; a hidden duplicate is never among them.
  std::vector<bool> InComponent(L.Members.size());
  for (const TComponentInfo& Info : L.Components)
    for (const int M : Info.Member)
      if (M >= 0) InComponent[M] = true;

  for (int I = 0; I < static_cast<int>(L.Members.size()); ++I) {
    const TListedMember& M = L.Members[I];
    const int64_t At = M.HeaderOffset;
    if (const char* Problem = NameProblem(M.Name))
      Add("bad-name", At, "member " + Name(I) + " is no plain file name: " + Problem);
    if (M.NamePadding)
      Add("name-padding", At, "member " + Name(I) + " has non-zero bytes after its name in the name field");
    if (M.ReservedBytes)
      Add("reserved-bytes", At, "member " + Name(I) + " has non-zero bytes among header bytes 264 to 283");
    if (M.HiddenBy >= 0) {
      const TListedMember& First = L.Members[M.HiddenBy];
      Add("hidden-duplicate", At,
          "member " + Name(I) + " has the name of the member at offset " +
              std::to_string(First.HeaderOffset) + ", " + Name(M.HiddenBy) +
              ": the installer sees only that one");
      // A hidden member skips the tests below: its name was judged at the first member, and it
      // would otherwise be reported as unused as well.
      continue;
    }
    const auto [Other, New] = Loose.try_emplace(LooseKey(M.Name), M.Name);
    // A key already taken is no fault by itself, as a component's own file meets its table name
    // here. Only names that share the key yet differ after ASCII folding are reported, such as
    // "\xC4.lng" and "\xE4.lng".
    if (!New && !EqualFolded(Other->second, M.Name))
      Add("case-rules", At,
          "member " + Name(I) + " and " + QuoteName(Other->second) +
              " differ only where the system's letter-case rules decide whether they are one name");
    if (!InComponent[I])
      Add("unused-member", At,
          "member " + Name(I) + " belongs to no component: the installer never installs it");
  }

  bool Offered = false;
  for (int Row = 0; Row < ComponentCount; ++Row) {
    const TComponentInfo& Info = L.Components[Row];
    const TComponentDef& Def = ComponentTable[Row];
    Offered = Offered || Info.State != TComponentState::Absent;
    if (Info.State != TComponentState::Partial) continue;
    // Partial means one of the row's two files is there. With Member {-1, 4}, Have is 1: the
    // finding points at member 4 and names file 0 as the missing one.
    const int Have = Info.Member[0] >= 0 ? 0 : 1;
    Add("partial-component", L.Members[Info.Member[Have]].HeaderOffset,
        std::string(Def.Name) + " has " + Def.Members[Have] + " but not " + Def.Members[1 - Have] +
            ": installing it ends with an error");
  }
  // What the installer would offer is moot where it refuses the bundle before its window.
  if (L.Damage.empty()) {
    if (L.Members.empty())
      Add("no-members", 0, "the pack lists no member: the installer closes without offering anything");
    else if (!Offered)
      Add("no-component", 0, "no member belongs to a component: the installer offers nothing");
  }

  // Widened before the addition, because an offset and a size that each fit 32 bits may have a sum
  // that does not.
  const auto DataEnd = [](const TListedMember& M) { return int64_t{M.DataOffset} + M.DataSize; };
  switch (L.End) {
    case TWalkEnd::EndOfFile: break;
    case TWalkEnd::CutHeader: {
      // A header cut short begins with the magic, or with as much of it as there is.
      const size_t Start = std::min<size_t>(L.StopBytes.size(), sizeof ZeroMagic);
      // Fewer than four bytes are compared as far as they go: a rest of 91 07 is reported as a
      // header cut short, a rest of 00 00 as trailing bytes.
      const bool Header = std::memcmp(L.StopBytes.data(), &ZeroMagic, Start) == 0;
      if (Header)
        Add("cut-header", L.At,
            "a header cut short: " + std::to_string(L.StopBytes.size()) +
                " of 284 bytes; the installer stops here");
      else
        Add("trailing-bytes", L.At,
            Plural(Ignored, "byte") +
                " after the last member that are no member; the installer ignores them");
      break;
    }
    case TWalkEnd::BadMagic:
      Add("bad-magic", L.At,
          "no member header here (it would begin 91 07 70 19); the installer ignores the " +
              Plural(Ignored, "byte") + " from here on");
      break;
    case TWalkEnd::NegativeSize: {
      int32_t Size;
      // Copied out because a string's bytes need not be aligned for an int32_t.
      std::memcpy(&Size, L.StopBytes.data() + offsetof(TZeroHeader, DataSize), sizeof Size);
      Add("negative-size", L.At,
          "a header with the negative data size " + std::to_string(Size) + "; the installer ignores the " +
              Plural(Ignored, "byte") + " from here on");
      break;
    }
    case TWalkEnd::PastEnd:
    case TWalkEnd::Limit:
      if (L.End == TWalkEnd::Limit)
        Add("limit", L.At,
            "a header or its data lies past 2 GiB, where the installer's positions end; it reads nothing "
            "from "
            "here on");
      // Holds when the last listed member is the one the walk stopped at and its data runs over
      // the end. In a pack of 1000 bytes, a header at 600 puts the data at 884; if it promises 200
      // bytes, they would end at 1084, and the message says that 116 are there. After Limit, both
      // findings may be given.
      if (!L.Members.empty() && L.Members.back().HeaderOffset == L.At && DataEnd(L.Members.back()) > L.Size) {
        const TListedMember& M = L.Members.back();
        Add("past-end", L.At,
            "member " + QuoteName(M.Name) + " promises " + Plural(M.DataSize, "byte") +
                " but the pack holds " + std::to_string(L.Size - M.DataOffset) +
                " after its header: it cannot be installed");
      }
      break;
  }

  // Stable, so findings at one offset stay in the order they were added, and a damaged bundle,
  // added first at offset 0, leads the list.
  std::stable_sort(F.begin(), F.end(),
                   [](const TFinding& A, const TFinding& B) { return A.Offset < B.Offset; });
  return F;
}

std::vector<TFinding> CheckPack(std::string_view Bytes) { return CheckPack(ListPack(Bytes)); }
