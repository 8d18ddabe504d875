// The portable core: the walk over a pack's headers, the headers Save writes, the list file's lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Support.h"
#include "pack/PackFormat.h"
#include "pack/TextLines.h"

namespace {

// Carries the outcome of one walk from the Walk helpers to the checks: the members listed before
// it ended, the reason it ended, and the offset it had reached. On a clean end that offset is the
// pack's size; otherwise it is the offset of the header that ended the walk, even when the trouble
// lies in that member's data.
struct Walked {
  std::vector<TZeroMember> Members;
  TWalkEnd End;
  int64_t At;
};

// Hands the walk what a reader of a file of Size bytes would read: Pieces' bytes at their
// offsets, zeros elsewhere (a sparse file).
Walked Walk(const std::map<int64_t, std::string>& Pieces, int64_t Size) {
  Walked W;
  TZeroWalk Walk(Size);
  TZeroMember M;
  char Buffer[HeaderBytes];
  while (!Walk.Done()) {
    // Near the end of the file fewer than HeaderBytes remain, and Take must be told so: one stray
    // byte after a 575-byte pack gives At 575 and Count 1.
    const int64_t At = Walk.Next(), Count = std::min<int64_t>(HeaderBytes, Size - At);
    std::memset(Buffer, 0, sizeof Buffer);
    for (const auto& [Offset, Bytes] : Pieces) {
      // The part of the piece that falls inside the window being read. For Two, held as one piece
      // at 0, the second read has At 289, so From is 289 and To 573: bytes 289 to 572 of the piece
      // land at the buffer's start. A piece that doesn't meet the window gives From >= To and is
      // skipped.
      const int64_t From = std::max(At, Offset), To = std::min(At + Count, Offset + int64_t(Bytes.size()));
      if (From < To) Bytes.copy(Buffer + (From - At), size_t(To - From), size_t(From - Offset));
    }
    // Take returning true means that M was filled in, not that the walk goes on: a member whose
    // data runs past the end is listed and still ends the walk.
    if (Walk.Take(Buffer, Count, M)) W.Members.push_back(M);
  }
  W.End = Walk.End();
  W.At = Walk.At();
  return W;
}
Walked Walk(const std::string& Pack) { return Walk({{0, Pack}}, static_cast<int64_t>(Pack.size())); }

std::vector<std::string> Names(const Walked& W) {
  std::vector<std::string> N;
  for (const TZeroMember& M : W.Members) N.push_back(M.Name);
  return N;
}

// 284 bytes of header and 5 of data put the second header at 289; another 284 and 2 make 575 in
// all.
const std::string Two = MakePack({{"a.txt", "hello"}, {"b.bin", "xy"}});  // headers at 0 and 289
std::string WithMagic(std::string Header, uint32_t Magic) {
  PutLE32(Header, 0, Magic);
  return Header;
}

// Listed holds the names expected in pack order, and At the expected final offset as in Walked.
struct WalkCase {
  const char* What;
  std::string Pack;
  std::vector<std::string> Listed;
  TWalkEnd End;
  int64_t At;
};

}  // namespace

TEST(Walk, StopsWhereTheInstallersOpenStops) {
  const int64_t End = static_cast<int64_t>(Two.size());  // 575
  // A bad magic or a negative size ends the walk without listing that member, and nothing after it
  // is searched for. Data that is too long still lists its member. The limit is tested before the
  // file's end: 284 + 0x7FFFFFFF passes 2 GiB - 1, so "huge" ends with Limit although its pack has
  // only 285 bytes, while "big" ends exactly on 2 GiB - 1 and so gives PastEnd.
  const WalkCase Cases[] = {
      {"empty pack", "", {}, TWalkEnd::EndOfFile, 0},
      {"well formed", Two, {"a.txt", "b.bin"}, TWalkEnd::EndOfFile, End},
      {"empty last member",
       Two + MakePack({{"", ""}}),
       {"a.txt", "b.bin", ""},
       TWalkEnd::EndOfFile,
       End + 284},
      {"header cut short",
       Two + HeaderSaying("c", 0).substr(0, 100),
       {"a.txt", "b.bin"},
       TWalkEnd::CutHeader,
       End},
      {"one stray byte", Two + "x", {"a.txt", "b.bin"}, TWalkEnd::CutHeader, End},
      {"cut inside the first header", Two.substr(0, 283), {}, TWalkEnd::CutHeader, 0},
      {"wrong magic, valid member after",
       MakePack({{"a.txt", "hello"}}) + WithMagic(HeaderSaying("b", 0), 0x19700792) + MakePack({{"c", ""}}),
       {"a.txt"},
       TWalkEnd::BadMagic,
       289},
      {"magic bytes reversed", WithMagic(HeaderSaying("a", 0), 0x91077019), {}, TWalkEnd::BadMagic, 0},
      {"negative size",
       MakePack({{"a.txt", "hello"}}) + HeaderSaying("b", 0xFFFFFFFF) + "data",
       {"a.txt"},
       TWalkEnd::NegativeSize,
       289},
      {"most negative size", HeaderSaying("b", 0x80000000), {}, TWalkEnd::NegativeSize, 0},
      {"data past the end",
       MakePack({{"a.txt", "hello"}}) + HeaderSaying("b", 1000) + std::string(10, 'x'),
       {"a.txt", "b"},
       TWalkEnd::PastEnd,
       289},
      {"data past 2 GiB", HeaderSaying("huge", 0x7FFFFFFF) + "x", {"huge"}, TWalkEnd::Limit, 0},
      {"data that ends at 2 GiB - 1",
       HeaderSaying("big", 0x7FFFFFFF - 284) + "x",
       {"big"},
       TWalkEnd::PastEnd,
       0},
  };
  for (const WalkCase& C : Cases) {
    SCOPED_TRACE(C.What);
    const Walked W = Walk(C.Pack);
    EXPECT_EQ(Names(W), C.Listed);
    // Comparing the names rather than the enum values makes a failure print readable reasons.
    EXPECT_STREQ(WalkEndName(W.End), WalkEndName(C.End));
    EXPECT_EQ(W.At, C.At);
  }
}

TEST(Walk, ListsOffsetsSizesAndTheFirstReservedWord) {
  std::string Pack = MakePack({{"a.txt", "hello"}, {std::string(255, 'n'), ""}, {"dir\\b", "xy"}});
  // Bytes after the name and in the reserved field change nothing but Reserved.
  Pack[289 + NameAt + 255 - 1] = 'n';
  // "a.txt" ends at the zero in position 5 of the name field, so a byte at position 10 must not
  // show up in Name.
  Pack[NameAt + 10] = '\x7F';
  PutLE32(Pack, ReservedAt, 0xDEADBEEF);
  Pack[HeaderBytes - 1] = '\x01';
  const Walked W = Walk(Pack);
  // ASSERT, because the indexing below would run out of bounds with fewer members.
  ASSERT_EQ(W.Members.size(), 3u);
  EXPECT_EQ(W.Members[0].Name, "a.txt");
  EXPECT_EQ(W.Members[0].HeaderOffset, 0);
  EXPECT_EQ(W.Members[0].DataOffset, 284);
  EXPECT_EQ(W.Members[0].DataSize, 5);
  EXPECT_EQ(W.Members[0].Reserved, 0xDEADBEEF);
  EXPECT_EQ(W.Members[1].Name, std::string(255, 'n'));
  // The second member is empty, so its data offset, 573, is also where the third header stands.
  EXPECT_EQ(W.Members[1].DataOffset, 289 + 284);
  EXPECT_EQ(W.Members[2].Name, "dir\\b");
  EXPECT_EQ(W.Members[2].HeaderOffset, 289 + 284);
  EXPECT_EQ(W.Members[2].DataSize, 2);
  EXPECT_EQ(W.End, TWalkEnd::EndOfFile);
}

// Positions near 2 GiB, in a sparse pack of 3 GiB: the walk must end without wrapping round.
TEST(Walk, EndsAtTheLimitOfSignedPositions) {
  // The shift is done in 64 bits; 3 << 30 would overflow an int.
  constexpr int64_t Max = 0x7FFFFFFF, Size = int64_t{3} << 30;
  {
    // A member whose header stands 100 bytes before 2 GiB: its data could not begin there.
    const Walked W =
        Walk({{0, HeaderSaying("a", uint32_t(Max - 284 - 100))}, {Max - 100, HeaderSaying("b", 0)}}, Size);
    // The data of "a" ends at 284 + (Max - 384) = Max - 100, where "b" has a valid header. Its
    // data would start at Max + 184, so "b" isn't listed even though it is empty.
    EXPECT_EQ(Names(W), std::vector<std::string>{"a"});
    EXPECT_EQ(W.End, TWalkEnd::Limit);
    EXPECT_EQ(W.At, Max - 100);
  }
  {
    // A data size that would carry the next header past 2 GiB.
    const Walked W = Walk({{0, HeaderSaying("a", uint32_t(Max - 284 + 1))}}, Size);
    // The sum is 284 + (Max - 283) = Max + 1, one too many. The member is listed all the same, and
    // At stays on its header.
    EXPECT_EQ(Names(W), std::vector<std::string>{"a"});
    EXPECT_EQ(W.End, TWalkEnd::Limit);
    EXPECT_EQ(W.At, 0);
  }
  {
    // Data that ends exactly at 2 GiB - 1 is followed by whatever stands there.
    const Walked W = Walk({{0, HeaderSaying("a", uint32_t(Max - 284))}}, Size);
    // Max itself is still a position to read from. The zeros there fail the magic check, which
    // comes before the check on where the data would begin.
    EXPECT_EQ(W.End, TWalkEnd::BadMagic);
    EXPECT_EQ(W.At, Max);
  }
}

TEST(Walk, ReasonsHaveTheirNames) {
  const std::pair<TWalkEnd, const char*> Names[] = {
      {TWalkEnd::EndOfFile, "end-of-file"}, {TWalkEnd::CutHeader, "cut-header"},
      {TWalkEnd::BadMagic, "bad-magic"},    {TWalkEnd::NegativeSize, "negative-size"},
      {TWalkEnd::PastEnd, "past-end"},      {TWalkEnd::Limit, "limit"},
  };
  for (const auto& [End, Name] : Names) EXPECT_STREQ(WalkEndName(End), Name);
}

TEST(PackHeader, NameIsTheFileNamePartCutTo255Bytes) {
  const std::string Long(300, 'x');
  // Whichever of backslash and colon comes last ends the folder part, and only then is the rest
  // cut: "dir/" and 300 x's keep the slash and 251 x's, while "d:\" and 300 x's give 255 x's.
  const std::pair<std::string, std::string> Cases[] = {
      {"D:\\src\\sscege.tlx", "sscege.tlx"},
      {"c:sscege2.clx", "sscege2.clx"},
      {"dir/sscedu.tlx", "dir/sscedu.tlx"},  // a forward slash ends nothing
      {"a\\b:c\\d", "d"},
      {"a:b\\c:d", "d"},
      {"folder\\", ""},
      {"", ""},
      {" blank \\ name ", " name "},
      {"dir/" + Long, ("dir/" + Long).substr(0, 255)},
      {"d:\\" + Long, Long.substr(0, 255)},
  };
  for (const auto& [Path, Name] : Cases) EXPECT_EQ(MemberNameOf(Path), Name) << Path;

  // pcktool's rule: a forward slash ends a folder as well.
  const std::pair<std::string, std::string> Any[] = {
      {"dir/sscedu.tlx", "sscedu.tlx"},
      {"/abs/dict\\br:x/sscebr.tlx", "sscebr.tlx"},
      {"a/b\\c", "c"},
      {"dict/", ""},
      {"dir/" + Long, Long.substr(0, 255)},
  };
  for (const auto& [Path, Name] : Any) EXPECT_EQ(MemberNameOf(Path, AnySeparators), Name) << Path;
}

TEST(PackHeader, HoldsTheMagicNameAndSizeAndZerosElsewhere) {
  for (const char* Path : {"c:\\x\\Larkpost.LNG", "", "a.txt"}) {
    const TZeroHeader H = MakeHeader(Path, 12345);
    // Taking the object's raw bytes checks the layout of TZeroHeader too: any padding or shifted
    // field would show as a difference.
    const std::string Bytes(reinterpret_cast<const char*>(&H), sizeof H);
    // A pack of one empty member is a bare header with size 0, so only the size has to be put in.
    std::string Expected = MakePack({{std::string(MemberNameOf(Path)), ""}});
    PutLE32(Expected, SizeAt, 12345);
    EXPECT_EQ(Bytes, Expected) << Path;
  }
}

TEST(TextLines, BreakAsTheInstallersListFileDoes) {
  using Lines = std::vector<std::string>;
  // CR, LF and CR LF each count as one break. The texts holding a byte 0 are given their length,
  // since a plain literal would stop there. The byte-order mark stands in a literal of its own
  // because the "a" after \xBF would be read as another hex digit.
  const std::pair<std::string, Lines> Cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\nb", {"a", "b"}},
      {"a\rb", {"a", "b"}},
      {"a\nb", {"a", "b"}},
      {"a\n\rb", {"a", "", "b"}},  // LF CR is two breaks
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"a\n", {"a"}},  // a final break adds no line
      {"a\r\n", {"a"}},
      {"a\r", {"a"}},
      {"a\n\n", {"a", ""}},
      {"\n", {""}},
      {"\r\n\r\n", {"", ""}},
      {std::string("a\nb\0c\nd", 7), {"a", "b"}},  // byte 0 ends the text
      {std::string("\0a", 2), {}},
      {" a \t\r\n  \r\n", {" a \t", "  "}},  // blanks kept
      {"\xEF\xBB\xBF"
       "a",
       {"\xEF\xBB\xBF"
        "a"}},  // no byte-order mark
      {"#not a comment", {"#not a comment"}},
  };
  for (const auto& [Text, Expected] : Cases) EXPECT_EQ(SplitTextLines(Text), Expected) << Text;
}
