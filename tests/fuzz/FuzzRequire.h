#pragma once
// A broken invariant is a finding: say which, then abort so that libFuzzer keeps the input.
#include <cstdio>
#include <cstdlib>

#define FUZZ_REQUIRE(Condition)                                                               \
  do {                                                                                        \
    if (!(Condition)) {                                                                       \
      std::fprintf(stderr, "invariant broken: %s (%s:%d)\n", #Condition, __FILE__, __LINE__); \
      std::abort();                                                                           \
    }                                                                                         \
  } while (0)
