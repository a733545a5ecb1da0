// The entry of every end-to-end test binary: gtest's flags first, then ours.
#include "launcher.h"

#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  tolvenar::testing::parse_e2e_options(argc, argv);
  if (argc > 1) {
    std::fprintf(stderr, "unknown option '%s'\n", argv[1]);
    return 2;
  }
  return RUN_ALL_TESTS();
}
