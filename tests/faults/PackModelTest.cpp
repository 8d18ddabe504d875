// The generator of damaged packs and the catalogue model the damaged-pack run checks against.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DamagedPacks.h"

namespace {

using namespace packgen;

// The expected catalogue is computed here, not taken from the code under test; these cases
// pin its stop rules so that a slip in the model cannot hide one in the reader.
TEST(DamagedPacks, ModelFollowsTheStopRules) {
  const std::string A = Header("a.txt", 3) + "abc";
  const std::string B = Header("B.txt", 0);
  auto WithSize = [](std::string H, int32_t Size) {
    for (int I = 0; I < 4; ++I)
      H[DataSizeAt + I] = static_cast<char>((static_cast<uint32_t>(Size) >> (8 * I)) & 0xFF);
    return H;
  };
  struct Case {
    const char* What;
    std::string Bytes;
    std::vector<std::string> Names;
  } Cases[] = {
      {"empty", "", {}},
      {"two whole", A + B, {"a.txt", "B.txt"}},
      {"header cut short", A + B.substr(0, 283), {"a.txt"}},
      {"wrong magic", A + std::string(4, 'x') + B.substr(4) + B, {"a.txt"}},
      {"negative size unlisted", A + WithSize(B, -284) + B, {"a.txt"}},
      {"size past the end listed", A + WithSize(B, 1000) + "0123456789", {"a.txt", "B.txt"}},
      {"first of twins stays", A + Header("A.TXT", 0) + B, {"a.txt", "B.txt"}},
      {"stray tail", A + B + std::string(100, '\x91'), {"a.txt", "B.txt"}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    std::vector<std::string> Names;
    for (const Listed& L : ExpectedCatalogue(C.Bytes)) Names.push_back(L.Name);
    EXPECT_EQ(Names, C.Names);
  }
  const std::vector<Listed> L = ExpectedCatalogue(A + WithSize(B, 1000));
  ASSERT_EQ(L.size(), 2u);
  EXPECT_EQ(L[1].DataOffset, 284 + 3 + 284);
  EXPECT_EQ(L[1].DataSize, 1000);
  EXPECT_FALSE(DataWhole(L[1], A.size() + B.size()));
}

TEST(DamagedPacks, GeneratorIsReproducibleAndUsesEveryKind) {
  int Kinds[FaultKinds] = {};
  for (uint64_t S = 1; S <= 300; ++S) {
    const DamagedPack P = MakeDamagedPack(S);
    EXPECT_EQ(P.Bytes, MakeDamagedPack(S).Bytes);
    for (Fault K : P.Faults) ++Kinds[static_cast<int>(K)];
  }
  for (int K = 0; K < FaultKinds; ++K) EXPECT_GT(Kinds[K], 0) << FaultName(static_cast<Fault>(K));
}

}  // namespace
