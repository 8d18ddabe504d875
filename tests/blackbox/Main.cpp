/*
 * Runs the demo when the first argument starts with --demo, otherwise the GoogleTest suite.
 */
#include <gtest/gtest.h>

#include <string>

#include "Demo.h"

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]).rfind("--demo", 0) == 0) return RunDemo(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
