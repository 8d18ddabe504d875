#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "archive/PackFormat.h"

namespace {

std::string Member(const std::string& Name, const std::string& Data) {
  const TZeroHeader H = MakeHeader(Name, static_cast<int32_t>(Data.size()));
  return std::string(reinterpret_cast<const char*>(&H), sizeof H) + Data;
}

struct Walked {
  std::vector<TZeroMember> Members;
  TWalkEnd End;
  int64_t At;
};

Walked Walk(const std::string& Pack) {
  Walked W;
  TZeroWalk Walk(static_cast<int64_t>(Pack.size()));
  TZeroMember M;
  while (!Walk.Done()) {
    const int64_t Offset = Walk.Next();
    const int64_t Count = std::min<int64_t>(ZeroHeaderSize, static_cast<int64_t>(Pack.size()) - Offset);
    if (Walk.Take(Pack.data() + Offset, Count, M)) W.Members.push_back(M);
  }
  W.End = Walk.End();
  W.At = Walk.At();
  return W;
}

}  // namespace

TEST(Walk, ListsEveryMemberOfAWellFormedPack) {
  const std::string Pack = Member("a.txt", "hello") + Member("", "") + Member("dir\\b.bin", "xy");
  const Walked W = Walk(Pack);
  ASSERT_EQ(W.Members.size(), 3u);
  EXPECT_EQ(W.Members[0].Name, "a.txt");
  EXPECT_EQ(W.Members[0].DataOffset, 284);
  EXPECT_EQ(W.Members[1].Name, "");
  EXPECT_EQ(W.Members[2].Name, "b.bin");
  EXPECT_EQ(W.Members[2].HeaderOffset, 284 + 5 + 284);
  EXPECT_EQ(W.End, TWalkEnd::EndOfFile);
  EXPECT_EQ(W.At, static_cast<int64_t>(Pack.size()));
}
