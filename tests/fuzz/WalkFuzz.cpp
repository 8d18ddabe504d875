// The header walk over arbitrary bytes. Every walk ends; the members it lists lie end to end
// from offset 0, each exactly as its header's bytes say; and where it stops, the bytes there
// (or the last member's size) bear out the reason it gives.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzRequire.h"
#include "pack/PackFormat.h"

namespace {

// A pack as the walk sees it: Size bytes, where a Size beyond the input's length stands for a
// pack of about 2 GiB. There the input repeats, and starts over wherever the walk first lands
// past it, so that a short input can put whole headers next to the 2 GiB limit.
struct TPackView {
  const uint8_t* Data;
  int64_t Length;
  int64_t Size;
  int64_t Anchor = -1;  // where the walk first landed past the input

  void Land(int64_t Next) {
    if (Anchor < 0 && Next >= Length) Anchor = Next;
  }
  uint8_t At(int64_t Offset) const {
    return Anchor >= 0 && Offset >= Anchor ? Data[(Offset - Anchor) % Length] : Data[Offset % Length];
  }
  uint32_t Get32(int64_t Offset) const {
    uint32_t V = 0;
    for (int I = 0; I < 4; ++I) V |= static_cast<uint32_t>(At(Offset + I)) << (8 * I);
    return V;
  }
  bool HeaderFits(int64_t Offset) const { return Size - Offset >= ZeroHeaderSize; }
};

void CheckMember(const TPackView& P, const TZeroMember& M, int64_t Here) {
  FUZZ_REQUIRE(M.HeaderOffset == Here);
  FUZZ_REQUIRE(M.DataOffset == M.HeaderOffset + ZeroHeaderSize);
  FUZZ_REQUIRE(M.DataOffset <= ZeroMaxPackSize);
  FUZZ_REQUIRE(M.DataSize >= 0);
  FUZZ_REQUIRE(P.HeaderFits(Here));
  FUZZ_REQUIRE(P.Get32(Here) == ZeroMagic);
  FUZZ_REQUIRE(static_cast<int32_t>(P.Get32(Here + 260)) == M.DataSize);
  FUZZ_REQUIRE(P.Get32(Here + 264) == M.Reserved);
  FUZZ_REQUIRE(M.Name.size() == P.At(Here + 4));
  for (size_t I = 0; I < M.Name.size(); ++I)
    FUZZ_REQUIRE(static_cast<uint8_t>(M.Name[I]) == P.At(Here + 5 + static_cast<int64_t>(I)));
}

// Why the walk stopped must follow from the bytes at the stopping point.
void CheckEnd(const TPackView& P, const TZeroWalk& Walk, const std::vector<TZeroMember>& Members) {
  const TZeroMember* Last = Members.empty() ? nullptr : &Members.back();
  const int64_t LastEnd = Last ? int64_t{Last->DataOffset} + Last->DataSize : 0;
  const int64_t At = Walk.At();
  // A header read where the last member's data ends stopped the walk.
  const bool Read = At == LastEnd && At < P.Size;
  const bool Whole = Read && P.HeaderFits(At);
  const bool Magic = Whole && P.Get32(At) == ZeroMagic;
  const int32_t Size = Whole ? static_cast<int32_t>(P.Get32(At + 260)) : 0;
  switch (Walk.End()) {
    case TWalkEnd::EndOfFile: FUZZ_REQUIRE(At == std::max<int64_t>(P.Size, 0) && LastEnd == At); break;
    case TWalkEnd::CutHeader: FUZZ_REQUIRE(Read && !Whole); break;
    case TWalkEnd::BadMagic: FUZZ_REQUIRE(Whole && !Magic); break;
    case TWalkEnd::NegativeSize: FUZZ_REQUIRE(Magic && Size < 0); break;
    case TWalkEnd::PastEnd:
      FUZZ_REQUIRE(Last && At == Last->HeaderOffset && LastEnd > P.Size && LastEnd <= ZeroMaxPackSize);
      break;
    case TWalkEnd::Limit:
      // The last member's data runs past what a position can name, or a whole header stands
      // where no data could begin.
      FUZZ_REQUIRE((Last && At == Last->HeaderOffset && LastEnd > ZeroMaxPackSize) ||
                   (Magic && Size >= 0 && At + ZeroHeaderSize > ZeroMaxPackSize));
      break;
    default: FUZZ_REQUIRE(!"an end the walk does not name");
  }
  const std::string_view Name = WalkEndName(Walk.End());
  FUZZ_REQUIRE(Name == "end-of-file" || Name == "cut-header" || Name == "bad-magic" ||
               Name == "negative-size" || Name == "past-end" || Name == "limit");
  // Only the last member may reach past the end.
  for (size_t I = 0; I + 1 < Members.size(); ++I)
    FUZZ_REQUIRE(int64_t{Members[I].DataOffset} + Members[I].DataSize < P.Size);
}

// Walks P as a reader would, handing the walk exactly the bytes read (on the heap, so that
// reading one past them is caught). MaxSteps bounds the walks over the repeated 2 GiB packs;
// a walk over the input itself must end within one step per header it can hold.
void CheckWalk(TPackView P, int64_t MaxSteps, bool MustEnd) {
  TZeroWalk Walk(P.Size);
  std::vector<TZeroMember> Members;
  int64_t Expected = 0;
  for (int64_t Step = 0; !Walk.Done(); ++Step) {
    if (Step == MaxSteps) {
      FUZZ_REQUIRE(!MustEnd);
      return;
    }
    const int64_t Here = Walk.Next();
    P.Land(Here);
    FUZZ_REQUIRE(Here == Expected);
    FUZZ_REQUIRE(Here >= 0 && Here < P.Size);
    const int64_t Count = std::min<int64_t>(ZeroHeaderSize, P.Size - Here);
    std::unique_ptr<uint8_t[]> Read(new uint8_t[Count]);
    for (int64_t I = 0; I < Count; ++I) Read[I] = P.At(Here + I);
    TZeroMember M;
    if (Walk.Take(Read.get(), Count, M)) {
      CheckMember(P, M, Here);
      Members.push_back(M);
      Expected = int64_t{M.DataOffset} + M.DataSize;
    } else {
      FUZZ_REQUIRE(Walk.Done());
    }
    // Strictly forward: every step moves past a whole header.
    if (!Walk.Done()) FUZZ_REQUIRE(Walk.Next() >= Here + ZeroHeaderSize);
  }
  CheckEnd(P, Walk, Members);
  // A finished walk takes nothing more.
  TZeroMember M;
  const uint8_t Header[ZeroHeaderSize] = {0x91, 0x07, 0x70, 0x19};
  FUZZ_REQUIRE(!Walk.Take(Header, sizeof Header, M));
}

// The header a writer makes from a path, read back by the walk: one member under the path's
// file-name part, zeros in every byte the layout leaves free.
void CheckMadeHeader(std::string_view Path, int32_t DataSize) {
  const std::string_view Name = MemberNameOf(Path);
  FUZZ_REQUIRE(Name.size() <= 255);
  FUZZ_REQUIRE(Name.find_first_of("\\:") == std::string_view::npos);
  FUZZ_REQUIRE(Name.data() >= Path.data() && Name.data() + Name.size() <= Path.data() + Path.size());
  const size_t Start = static_cast<size_t>(Name.data() - Path.data());
  FUZZ_REQUIRE(Start == 0 || Path[Start - 1] == '\\' || Path[Start - 1] == ':');
  FUZZ_REQUIRE(Name.size() == std::min<size_t>(Path.size() - Start, 255));

  const TZeroHeader Header = MakeHeader(Path, DataSize);
  const auto* Bytes = reinterpret_cast<const uint8_t*>(&Header);
  for (size_t I = 5 + Name.size(); I < 260; ++I) FUZZ_REQUIRE(Bytes[I] == 0);
  for (size_t I = 264; I < 284; ++I) FUZZ_REQUIRE(Bytes[I] == 0);
  const int64_t PackSize = ZeroHeaderSize + int64_t{DataSize};
  TZeroWalk Walk(PackSize);
  TZeroMember M;
  FUZZ_REQUIRE(Walk.Take(Bytes, ZeroHeaderSize, M));
  FUZZ_REQUIRE(M.Name == Name && M.DataSize == DataSize && M.Reserved == 0);
  FUZZ_REQUIRE(Walk.Done());
  FUZZ_REQUIRE(Walk.End() == (PackSize > ZeroMaxPackSize ? TWalkEnd::Limit : TWalkEnd::EndOfFile));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const int64_t Length = static_cast<int64_t>(Size);
  CheckWalk({Data, Length, Length}, Length / ZeroHeaderSize + 2, true);
  if (Length > 0) {
    // A pack of a size the input's length picks around 2 GiB.
    const int64_t Around = ZeroMaxPackSize + 1 - ZeroHeaderSize + Length % (2 * ZeroHeaderSize);
    CheckWalk({Data, Length, Around}, 64, false);
  }
  if (Length >= 4) {
    int32_t DataSize;
    std::memcpy(&DataSize, Data, 4);
    CheckMadeHeader({reinterpret_cast<const char*>(Data) + 4, Size - 4}, DataSize & 0x7FFFFFFF);
  }
  return 0;
}
