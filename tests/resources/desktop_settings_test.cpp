// The settings of an XSETTINGS manager, another program's bytes: Xft/DPI read in either byte
// order past whatever else they hold, and anything malformed refused with its place.
#include "desktop_settings.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tolvenar {
namespace {

// One setting, Xft/DPI at 144 dpi (147456 1024ths), least significant byte first.
constexpr std::array<std::uint8_t, 32> kDpiOnly{
    0,    0,    0,    0,                       // byte order: least significant first; unused
    1,    0,    0,    0,                       // serial
    1,    0,    0,    0,                       // one setting
    0,    0,    7,    0,                       // an integer; unused; a name of 7 bytes
    'X',  'f',  't',  '/',  'D', 'P', 'I', 0,  // the name, padded to 8
    0,    0,    0,    0,                       // serial of its last change
    0x00, 0x40, 0x02, 0x00,                    // 147456
};
static_assert(kDpiOnly.size() == 12 + 4 + 8 + 4 + 4);

// A string and a colour before it, most significant byte first, and Xft/DPI at 120.5 dpi.
constexpr std::array<std::uint8_t, 84> kThreeBigEndian{
    1,    0,    0,    0,   // byte order: most significant first
    0,    0,    0,    9,   // serial
    0,    0,    0,    3,   // three settings
    1,    0,    0,    13,  // a string named in 13 bytes
    'N',  'e',  't',  '/',  'T', 'h', 'e', 'm', 'e', 'N', 'a', 'm', 'e', 0, 0, 0,  // padded to 16
    0,    0,    0,    0,                                                           // serial
    0,    0,    0,    2,    'H', 'i', 0,   0,  // 2 bytes, padded to 4
    2,    0,    0,    3,    'F', 'o', 'o', 0,  // a colour named in 3 bytes, padded to 4
    0,    0,    0,    0,                       // serial
    0,    1,    0,    2,    0,   3,   0,   4,  // red, green, blue, alpha
    0,    0,    0,    7,    'X', 'f', 't', '/', 'D', 'P', 'I', 0,  // an integer, Xft/DPI
    0,    0,    0,    0,                                           // serial
    0x00, 0x01, 0xE2, 0x00,                                        // 123392
};
static_assert(kThreeBigEndian.size() == 12 + 32 + 20 + 20);

std::vector<std::uint8_t> bytes_of(auto&& fixture) {
  return std::vector<std::uint8_t>(fixture.begin(), fixture.end());
}

TEST(XsettingsDpi, ReadsXftDpiInEitherByteOrderPastOtherSettings) {
  const Result<std::optional<double>> little = xsettings_xft_dpi(kDpiOnly);
  ASSERT_TRUE(little) << little.error();
  EXPECT_EQ(little.value(), 144.0);
  const Result<std::optional<double>> big = xsettings_xft_dpi(kThreeBigEndian);
  ASSERT_TRUE(big) << big.error();
  EXPECT_EQ(big.value(), 120.5);

  std::vector<std::uint8_t> no_dpi = bytes_of(kDpiOnly);
  no_dpi[16] = 'x';  // another name
  const Result<std::optional<double>> other = xsettings_xft_dpi(no_dpi);
  ASSERT_TRUE(other) << other.error();
  EXPECT_FALSE(other.value()) << "no Xft/DPI among the settings";
}

// Every field just as long as it must be, and nothing after it: read, with no Xft/DPI.
TEST(XsettingsDpi, SettingsThatEndExactlyAtTheirLastFieldAreRead) {
  const std::vector<std::uint8_t> no_settings(kDpiOnly.begin(), kDpiOnly.begin() + 8);
  std::vector<std::uint8_t> header = no_settings;
  header.resize(12);  // a count of none
  const std::vector<std::uint8_t> empty_string_last{
      0, 0, 0, 0, 1,   0, 0, 0, 1, 0, 0, 0,  // header: one setting
      1, 0, 1, 0, 'a', 0, 0, 0,              // a string named "a", padded to 4
      0, 0, 0, 0,                            // serial
      0, 0, 0, 0,                            // no bytes
  };
  std::vector<std::uint8_t> colour_last = bytes_of(kDpiOnly);
  colour_last[12] = 2;
  colour_last.resize(36);
  for (const std::vector<std::uint8_t>& bytes : {header, empty_string_last, colour_last}) {
    const Result<std::optional<double>> read = xsettings_xft_dpi(bytes);
    ASSERT_TRUE(read) << bytes.size() << " bytes: " << read.error();
    EXPECT_FALSE(read.value()) << bytes.size() << " bytes";
  }
}

TEST(XsettingsDpi, MalformedSettingsAreRefusedWithTheirPlace) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::string reason;
  };
  auto changed = [](std::size_t at, std::uint8_t value, std::size_t size = kDpiOnly.size()) {
    std::vector<std::uint8_t> bytes = bytes_of(kDpiOnly);
    bytes[at] = value;
    bytes.resize(size);
    return bytes;
  };
  const std::vector<Case> cases = {
      {"empty", {}, "settings offset 0: header of 0 bytes, not 12"},
      {"byte order", changed(0, 2), "settings offset 0: byte order 2 is not 0 or 1"},
      {"count past the end", changed(8, 2), "settings offset 32: setting 1 runs past the end"},
      {"name past the end", changed(14, 200),
       "settings offset 12: setting 0: name runs past the end"},
      {"type", changed(12, 3), "settings offset 12: type 3 is not 0, 1 or 2"},
      {"integer cut", changed(0, 0, 30), "settings offset 28: integer runs past the end"},
      {"string past the end", changed(12, 1),
       "settings offset 28: string of 147456 bytes runs past the end"},
      {"colour cut", changed(12, 2), "settings offset 28: colour runs past the end"},
      // Each field one byte short of its end: none is read past the bytes there are.
      {"header a byte short", changed(0, 0, 11), "settings offset 0: header of 11 bytes, not 12"},
      {"setting a byte short", changed(0, 0, 15),
       "settings offset 12: setting 0 runs past the end"},
      {"name without its serial", changed(0, 0, 16),
       "settings offset 12: setting 0: name runs past the end"},
      {"serial a byte short", changed(0, 0, 27),
       "settings offset 12: setting 0: name runs past the end"},
      {"integer missing", changed(0, 0, 28), "settings offset 28: integer runs past the end"},
      {"integer a byte short", changed(0, 0, 31), "settings offset 28: integer runs past the end"},
      {"string length missing", changed(12, 1, 28),
       "settings offset 28: string length runs past the end"},
      {"string length a byte short", changed(12, 1, 31),
       "settings offset 28: string length runs past the end"},
      {"colour a byte short", changed(12, 2, 35), "settings offset 28: colour runs past the end"},
  };
  for (const Case& c : cases) {
    const Result<std::optional<double>> read = xsettings_xft_dpi(c.bytes);
    ASSERT_FALSE(read) << c.what;
    EXPECT_EQ(read.error(), c.reason) << c.what;
  }
}

}  // namespace
}  // namespace tolvenar
