// The version record's parts must agree with each other and with the build's version.
#include "version.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string printed(const char* format, unsigned a, unsigned b, unsigned c = 0, unsigned d = 0) {
  char text[64];
  std::snprintf(text, sizeof text, format, a, b, c, d);
  return text;
}

TEST(VersionRecord, NumbersAgreeWithTheBuildAndTheTexts) {
  const unsigned numeric[] = {TOLVENAR_VERSION_NUMERIC};
  EXPECT_EQ(printed("%u.%u.%u.%u", numeric[0], numeric[1], numeric[2], numeric[3]),
            TOLVENAR_PROJECT_VERSION);
  // The texts show major and minor as "1.00".
  EXPECT_EQ(printed("%u.%02u", numeric[0], numeric[1]), TOLVENAR_FILE_VERSION);
  EXPECT_STREQ(TOLVENAR_PRODUCT_VERSION, TOLVENAR_FILE_VERSION);
  // The string block is named by language and code page in hexadecimal.
  EXPECT_EQ(printed("%04X%04X", TOLVENAR_VERSION_LANGUAGE, TOLVENAR_VERSION_CODEPAGE),
            TOLVENAR_VERSION_BLOCK);
}

}  // namespace
