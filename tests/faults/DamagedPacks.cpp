/*
 * Builds packs as a plain run of 284-byte headers, each followed by its data, damages them by
 * numbers drawn from a seeded generator, and works out from the finished bytes which members a
 * reader must list. Damage to names is done on the member list before BuildPack lays it out; later
 * edits overwrite bytes in place, so the header offsets hold until the tail is added and the cut
 * made. One generator feeds each pack, so adding, removing or moving a draw changes what an
 * existing seed gives. ExpectedCatalogue looks at the bytes and not at the chosen faults, so
 * faults that overlap or undo each other need no special case.
 */
#include "DamagedPacks.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace packgen {
namespace {

// splitmix64: tiny, and unlike the std distributions it gives the same numbers everywhere.
class Rng {
public:
  explicit Rng(uint64_t Seed) : State(Seed) {}
  uint64_t Next() {
    uint64_t Z = (State += 0x9E3779B97F4A7C15ull);
    Z = (Z ^ (Z >> 30)) * 0xBF58476D1CE4E5B9ull;
    Z = (Z ^ (Z >> 27)) * 0x94D049BB133111EBull;
    return Z ^ (Z >> 31);
  }
  // Gives 0 to N - 1. For N = 0 nothing is drawn, so the numbers that follow stay the same.
  uint32_t Below(uint32_t N) { return N == 0 ? 0 : static_cast<uint32_t>(Next() % N); }
  bool OneIn(uint32_t N) { return Below(N) == 0; }
  template <typename T, size_t N>
  const T& Pick(const T (&Items)[N]) {
    return Items[Below(N)];
  }

private:
  uint64_t State;
};

// Stores the low byte first whatever the machine's own order: Magic becomes 91 07 70 19. Four
// bytes must already exist at At.
void Put32(std::string& B, size_t At, uint32_t V) {
  for (int I = 0; I < 4; ++I) B[At + I] = static_cast<char>((V >> (8 * I)) & 0xFF);
}
uint32_t Get32(const std::string& B, size_t At) {
  uint32_t V = 0;
  // Without the step through unsigned char, a byte such as 91 would be sign-extended where char is
  // signed and set all the higher bits.
  for (int I = 0; I < 4; ++I) V |= static_cast<uint32_t>(static_cast<unsigned char>(B[At + I])) << (8 * I);
  return V;
}

std::string Upper(std::string S) {
  if (!S.empty()) CharUpperBuffA(S.data(), static_cast<DWORD>(S.size()));
  return S;
}

// Compares by the user's locale, not byte by byte. The lengths are passed explicitly, so a byte 0
// inside a name does not end it. A failed call returns 0, which counts as different.
bool EqualIgnoringCase(const std::string& A, const std::string& B) {
  return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, A.data(), static_cast<int>(A.size()), B.data(),
                        static_cast<int>(B.size())) == CSTR_EQUAL;
}

const char* const TableNames[] = {
    "Larkpost.LNG", "sscebr.tlx",  "sscebr12.clx", "sscedu.tlx",  "sscedu2.clx", "sscefr.tlx",  "sscefr2.clx",
    "sscege.tlx",   "sscege2.clx", "ssceit.tlx",   "ssceit2.clx", "sscenb.tlx",  "sscenb2.clx", "sscesp.tlx",
    "sscesp2.clx",  "sscesw.tlx",  "sscesw2.clx",  "sscefi.tlx",  "sscefi2.clx", "sscepo.tlx",  "sscepo2.clx",
    "sscepb.tlx",   "sscepb2.clx", "ssceda.tlx",   "ssceda2.clx",
};

std::string RandomName(Rng& R, size_t Length) {
  static const char Chars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-";
  std::string S;
  for (size_t I = 0; I < Length; ++I) S += Chars[R.Below(sizeof Chars - 1)];
  return S;
}

std::string RandomBytes(Rng& R, size_t Length) {
  std::string S(Length, '\0');
  for (char& C : S) C = static_cast<char>(R.Below(256));
  return S;
}

// Turns "Larkpost.LNG" into "lARKPOST.lng". A name without ASCII letters comes back unchanged and
// so makes an exact duplicate.
std::string FlipCase(std::string S) {
  for (char& C : S) {
    if (C >= 'a' && C <= 'z')
      C = static_cast<char>(C - 'a' + 'A');
    else if (C >= 'A' && C <= 'Z')
      C = static_cast<char>(C - 'A' + 'a');
  }
  return S;
}

size_t DataSize(Rng& R) {
  switch (R.Below(10)) {
    case 0: return 0;
    case 1: return 1;
    case 2: return 61440 + R.Below(3) - 1;  // around the copy's chunk size
    case 3: return 61440 + R.Below(70000);
    case 4:
    case 5: return R.Below(64);
    default: return R.Below(4000);
  }
}

// Where each member's header starts in the undamaged pack.
std::vector<size_t> HeaderStarts(const std::vector<Member>& Members) {
  std::vector<size_t> Starts;
  size_t At = 0;
  for (const Member& M : Members) {
    // Data sizes of 40, 0 and 17 give starts at 0, 324 and 608.
    Starts.push_back(At);
    At += HeaderSize + M.Data.size();
  }
  return Starts;
}

}  // namespace

std::string Header(const std::string& Name, int32_t DataSize) {
  std::string H(HeaderSize, '\0');
  const size_t L = std::min<size_t>(Name.size(), MaxName);
  Put32(H, 0, Magic);
  // A length of 255 is stored as byte FF, negative where char is signed, so readers of this field
  // go through unsigned char. A name of that length fills bytes 5 to 259 and ends right before the
  // size field.
  H[NameLengthAt] = static_cast<char>(L);
  std::memcpy(&H[NameAt], Name.data(), L);
  Put32(H, DataSizeAt, static_cast<uint32_t>(DataSize));
  return H;
}

std::string BuildPack(const std::vector<Member>& Members) {
  std::string P;
  for (const Member& M : Members) P += Header(M.Name, static_cast<int32_t>(M.Data.size())) + M.Data;
  return P;
}

const char* FaultName(Fault F) {
  // The texts must stay in the order of the Fault enumerators, whose values index them.
  static const char* const Names[FaultKinds] = {
      "cut",       "wrong magic", "negative size",  "huge size",    "size past end", "empty name",
      "long name", "case twin",   "reserved bytes", "random flips", "stray tail",    "collation twin"};
  return Names[static_cast<int>(F)];
}

std::string DamagedPack::Describe() const {
  std::string S = "seed " + std::to_string(Seed) + " [";
  for (size_t I = 0; I < Faults.size(); ++I) S += (I ? ", " : "") + std::string(FaultName(Faults[I]));
  return S + "]";
}

DamagedPack MakeDamagedPack(uint64_t Seed) {
  Rng R(Seed);
  DamagedPack P;
  P.Seed = Seed;

  std::vector<Member> Members(1 + R.Below(6));
  for (Member& M : Members) {
    // Draws again until the name differs from all others under the catalogue's own comparison, so
    // that equal names come from the damage below and not from chance.
    for (;;) {
      M.Name = R.OneIn(2) ? R.Pick(TableNames) : RandomName(R, 1 + R.Below(20)) + ".dat";
      bool Taken = false;
      for (const Member& O : Members)
        if (&O != &M && EqualIgnoringCase(Upper(O.Name), Upper(M.Name))) Taken = true;
      if (!Taken) break;
    }
    M.Data = RandomBytes(R, DataSize(R));
  }

  // One to three different kinds, applied in a fixed order: the name changes are made on the
  // member list, the header edits on the laid-out bytes, and the length changes last.
  bool Chosen[FaultKinds] = {};
  // One in two cases out of three, otherwise two or three. A kind drawn twice is applied once, so
  // fewer kinds than Count may result.
  const uint32_t Count = 1 + (R.OneIn(3) ? 1 + R.Below(2) : 0);
  for (uint32_t I = 0; I < Count; ++I) Chosen[R.Below(FaultKinds)] = true;
  for (int K = 0; K < FaultKinds; ++K)
    if (Chosen[K]) P.Faults.push_back(static_cast<Fault>(K));

  auto Has = [&](Fault F) { return Chosen[static_cast<int>(F)]; };
  // A later member named after an earlier one, the first of the two being the one to stay.
  auto Twin = [&](auto Rename) {
    // A twin needs two members, so a lone one gets a companion, named below.
    if (Members.size() == 1) Members.push_back({"", RandomBytes(R, DataSize(R))});
    const size_t First = R.Below(static_cast<uint32_t>(Members.size() - 1));
    // Stays after First and within the list: with four members and First = 1 it gives 2 or 3.
    const size_t Later = First + 1 + R.Below(static_cast<uint32_t>(Members.size() - 1 - First));
    Members[Later].Name = Rename(Members[First].Name);
  };
  if (Has(Fault::CaseTwin)) Twin(FlipCase);
  // Names that the system's comparison holds equal although their bytes differ beyond case:
  // it passes over a byte 0, and it reads the sharp s as ss.
  if (Has(Fault::CollationTwin)) {
    Twin([&](std::string Name) {
      const size_t Ss = Name.find("ss");
      if (Ss != std::string::npos && R.OneIn(2)) {
        // The sharp s replaces both letters, so "sscege.tlx" becomes one byte shorter.
        Name[Ss] = '\xDF';
        Name.erase(Ss + 1, 1);
      } else {
        Name.insert(Name.begin() + R.Below(static_cast<uint32_t>(Name.size() + 1)), '\0');
      }
      return Name;
    });
  }
  // Comes after the twins and may rename one of them, which then no longer collides.
  if (Has(Fault::LongName))
    Members[R.Below(static_cast<uint32_t>(Members.size()))].Name = RandomName(R, MaxName);

  std::string& B = P.Bytes;
  B = BuildPack(Members);
  const std::vector<size_t> Starts = HeaderStarts(Members);
  const uint32_t N = static_cast<uint32_t>(Members.size());
  // The header of a member after the first when there is one: damage after a valid start.
  auto Later = [&] { return Starts[N > 1 ? 1 + R.Below(N - 1) : 0]; };
  auto Any = [&] { return Starts[R.Below(N)]; };

  // The name's text stays in place behind the zero length, and a reader must not take it for a
  // name.
  if (Has(Fault::EmptyName)) B[Any() + NameLengthAt] = 0;
  if (Has(Fault::ReservedBytes)) {
    for (size_t H : Starts) {
      // The last header is always filled, so this fault cannot end up changing nothing; each
      // earlier one has a chance of one in three.
      if (!R.OneIn(3) && H != Starts.back()) continue;
      // The length is read from the bytes, not from the member, because the step before may have
      // set it to 0.
      const size_t L = static_cast<unsigned char>(B[H + NameLengthAt]);
      for (size_t I = H + NameAt + L; I < H + DataSizeAt; ++I) B[I] = static_cast<char>(1 + R.Below(255));
      for (size_t I = H + ReservedAt; I < H + HeaderSize; ++I) B[I] = static_cast<char>(1 + R.Below(255));
    }
  }
  if (Has(Fault::WrongMagic)) {
    const size_t H = Later();
    const uint32_t Wrong[] = {0, 0x91077019u, Magic ^ (1u << R.Below(32)), static_cast<uint32_t>(R.Next())};
    uint32_t V = R.Pick(Wrong);
    // The random candidate could happen to equal the magic; its complement is certain to differ.
    if (V == Magic) V = ~Magic;
    Put32(B, H, V);
  }
  if (Has(Fault::NegativeSize)) {
    const size_t H = Any();
    // A reader that adds the size unchecked goes next to H + 284 + size. So -284 leads it back to
    // the same header without end, and for H = 324 the value -608 leads to offset 0.
    const int64_t Back[] = {-1, INT32_MIN, -HeaderSize, -static_cast<int64_t>(H + HeaderSize),
                            -static_cast<int64_t>(1 + R.Below(100000))};
    Put32(B, H + DataSizeAt, static_cast<uint32_t>(static_cast<int32_t>(R.Pick(Back))));
  }
  if (Has(Fault::HugeSize)) {
    const size_t H = Any();
    const int64_t Data = static_cast<int64_t>(H) + HeaderSize;
    // The last two make the 32-bit sum of offset and size exactly INT32_MAX, and one past it.
    const int64_t Sizes[] = {INT32_MAX, 0x40000000, 0x7FFFFF00, INT32_MAX - Data, INT32_MAX - Data + 1};
    Put32(B, H + DataSizeAt, static_cast<uint32_t>(R.Pick(Sizes)));
  }
  if (Has(Fault::SizePastEnd)) {
    const size_t K = R.Below(N);
    const size_t H = Starts[K];
    // Read back as it now stands, since the two faults before may have made it negative or huge.
    const int64_t Size = static_cast<int32_t>(Get32(B, H + DataSizeAt));
    const int64_t After = static_cast<int64_t>(B.size()) - static_cast<int64_t>(H + HeaderSize);
    // Past the end of the file, or (for a member before the last) into the headers that follow.
    int64_t NewSize = After + 1 + R.Below(1000);
    // With H = 0, size 40 and 625 bytes after the header, this gives 41 to 666. Added to a huge
    // size it can pass INT32_MAX; the stored 32 bits then read as negative, where
    // ExpectedCatalogue stops.
    if (K + 1 < N && R.OneIn(2))
      NewSize = std::max<int64_t>(Size, 0) + 1 + R.Below(static_cast<uint32_t>(After + 1));
    Put32(B, H + DataSizeAt, static_cast<uint32_t>(NewSize));
  }
  if (Has(Fault::ByteFlips)) {
    const uint32_t Flips = 1 + R.Below(8);
    for (uint32_t I = 0; I < Flips; ++I) {
      const size_t At = R.OneIn(2) ? R.Below(static_cast<uint32_t>(B.size())) : Any() + R.Below(HeaderSize);
      // XOR with 1 to 255 changes the byte for certain, though a second hit on the same place can
      // restore it.
      B[At] = static_cast<char>(B[At] ^ (1 + R.Below(255)));
    }
  }
  if (Has(Fault::StrayTail)) {
    std::string Tail = RandomBytes(R, 1 + R.Below(400));
    if (R.OneIn(2)) {
      // The magic needs four bytes, and the tail may have been drawn shorter.
      Tail.resize(std::max<size_t>(Tail.size(), 4));
      Put32(Tail, 0, Magic);
    }
    B += Tail;
  }
  if (Has(Fault::Cut)) {
    const size_t H = Any();
    const size_t Offsets[] = {0,
                              1,
                              3,
                              4,
                              5,
                              6,
                              NameAt + MaxName - 1,
                              DataSizeAt,
                              DataSizeAt + 3,
                              ReservedAt,
                              ReservedAt + 3,
                              HeaderSize - 1,
                              HeaderSize,
                              HeaderSize + 1};
    size_t At = R.OneIn(4) ? R.Below(static_cast<uint32_t>(B.size())) : H + R.Pick(Offsets);
    if (R.OneIn(6) && B.size() > 1) At = B.size() - 1;
    // The offset can lie past the end, as HeaderSize + 1 does for an empty last member. Resizing
    // would then lengthen the pack with zeros, so it is left uncut.
    if (At < B.size()) B.resize(At);
  }
  return P;
}

std::string CollidingNamesPack(uint64_t Seed) {
  // An array of characters rather than a string literal: the byte 0 is one of the choices, and
  // sizeof counts no terminator.
  static const char Alphabet[] = {'a',    's',    'S',    'e',    'E',    '-',    '\'',   '\0', '\xDF',
                                  '\xE6', '\xC6', '\xAD', '\x96', '\x81', '\xE9', '\xC9', ' ',  '.'};
  Rng R(Seed);
  std::vector<Member> Members(12 + R.Below(13));
  for (Member& M : Members) {
    const uint32_t Length = 1 + R.Below(5);
    for (uint32_t I = 0; I < Length; ++I) M.Name += Alphabet[R.Below(sizeof Alphabet)];
    M.Data = RandomBytes(R, R.Below(40));
  }
  return BuildPack(Members);
}

std::string SweepPack() {
  std::string Interface(40, '\0'), Speller(17, '\0');
  // No two of the 40 bytes are equal, so data taken from a shifted offset does not compare equal.
  for (size_t I = 0; I < Interface.size(); ++I) Interface[I] = static_cast<char>(I * 7 + 1);
  for (size_t I = 0; I < Speller.size(); ++I) Speller[I] = static_cast<char>(0xF0 - I);
  return BuildPack({{"Larkpost.LNG", Interface}, {"sscege.tlx", ""}, {"sscege2.clx", Speller}});
}

std::vector<Listed> ExpectedCatalogue(const std::string& Bytes) {
  std::vector<Listed> Out;
  const uint64_t Size = Bytes.size();
  uint64_t At = 0;
  while (At < Size) {
    if (Size - At < HeaderSize) break;
    if (Get32(Bytes, At) != Magic) break;
    const int32_t DataSize = static_cast<int32_t>(Get32(Bytes, At + DataSizeAt));
    if (DataSize < 0) break;
    Listed L;
    L.Name = Bytes.substr(At + NameAt, static_cast<unsigned char>(Bytes[At + NameLengthAt]));
    L.Key = Upper(L.Name);
    L.DataOffset = static_cast<int32_t>(At + HeaderSize);
    L.DataSize = DataSize;
    L.Reserved = Get32(Bytes, At + ReservedAt);
    // A dropped duplicate still moves the walk past its data, so the members behind it are found.
    if (std::none_of(Out.begin(), Out.end(),
                     [&](const Listed& O) { return EqualIgnoringCase(O.Key, L.Key); }))
      Out.push_back(L);
    // The 64-bit sum cannot wrap: size INT32_MAX at offset 0 gives 2147483931, which ends the loop
    // with that member listed.
    At += HeaderSize + static_cast<uint64_t>(DataSize);
  }
  return Out;
}

const Listed* Lookup(const std::vector<Listed>& Catalogue, const std::string& Name) {
  const std::string Key = Upper(Name);
  // The result points into Catalogue, so it is valid only as long as that vector lives unchanged.
  for (const Listed& L : Catalogue)
    if (EqualIgnoringCase(L.Key, Key)) return &L;
  return nullptr;
}

bool DataWhole(const Listed& L, uint64_t FileSize) {
  return L.DataSize >= 0 &&
         static_cast<uint64_t>(L.DataOffset) + static_cast<uint64_t>(L.DataSize) <= FileSize;
}

bool PlainFileName(const std::string& Name) {
  // Windows drops dots and spaces at the end of a name, so "a." and "a" would be the same file.
  if (Name.empty() || Name.back() == '.' || Name.back() == ' ' || Name == "." || Name == "..") return false;
  for (unsigned char C : Name)
    if (C < 32 || C >= 127 || std::strchr("<>:\"/\\|?*", C)) return false;
  // Device names stay devices whatever extension follows them.
  std::string Stem = Upper(Name.substr(0, Name.find('.')));
  while (!Stem.empty() && Stem.back() == ' ') Stem.pop_back();
  static const char* const Devices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const char* D : Devices)
    if (Stem == D) return false;
  // "com1.dat" is refused through its stem COM1, while "com10.dat" has a stem of five characters
  // and passes.
  if (Stem.size() == 4 && (Stem.compare(0, 3, "COM") == 0 || Stem.compare(0, 3, "LPT") == 0) &&
      Stem[3] >= '0' && Stem[3] <= '9')
    return false;
  return true;
}

}  // namespace packgen
