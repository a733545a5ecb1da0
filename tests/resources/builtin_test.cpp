// The chart and icon the program carries: their headers, palette and a few pixels, read
// from the embedded bytes (made from the committed files by the build).
#include "builtin.h"
#include "decoders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace tolvenar {
namespace {

// Reads little-endian: the loop runs from the last byte down, so the first byte ends up lowest.
// The chart's size bytes D2 00 07 00 give 0x000700D2, which is 458962. The result holds at most
// four bytes, and nothing here checks the range, so callers assert the file's size first.
std::uint32_t field(std::span<const std::uint8_t> b, std::size_t at, std::size_t size) {
  std::uint32_t v = 0;
  for (std::size_t i = size; i-- > 0;) v = (v << 8) | b[at + i];
  return v;
}

struct Field {
  const char* name;
  std::size_t offset;
  std::size_t size;
  std::uint32_t value;
};

// A mismatch doesn't stop the loop, so one run reports every wrong field by name and offset.
void expect_fields(std::span<const std::uint8_t> bytes, std::span<const Field> fields) {
  for (const Field& f : fields) {
    EXPECT_EQ(field(bytes, f.offset, f.size), f.value) << f.name << " at offset " << f.offset;
  }
}

constexpr std::array<std::uint8_t, 6> kCubeLevels = {255, 198, 144, 91, 42, 0};
// In the legend's order.
constexpr std::array<Rgb, 5> kShopColours = {{
    {11, 99, 14},    // body shop
    {74, 152, 155},  // car lot
    {117, 119, 3},   // car specialties shop
    {91, 0, 42},     // graphics shop
    {36, 92, 159},   // performance shop
}};

// The palette follows the 14-byte file header and 40-byte info header, hence 54. Each entry takes
// four bytes in the order blue, green, red, reserved, so the channels are picked in reverse to
// build an Rgb.
Rgb palette_entry(std::span<const std::uint8_t> bmp, std::size_t i) {
  const std::size_t at = 54 + i * 4;
  return {bmp[at + 2], bmp[at + 1], bmp[at]};
}

TEST(Chart, HeaderHoldsEveryFieldTheLayoutDependsOn) {
  const auto bmp = builtin::chart_bmp();
  ASSERT_EQ(bmp.size(), 458962U);
  // The numbers depend on each other: 256 palette entries of 4 bytes after byte 54 put the pixels
  // at 1078, 644 x 711 one-byte pixels make 457884, and the two add up to the file size 458962. A
  // change to the picture's sides must change all of them together.
  const Field fields[] = {
      {"signature", 0, 2, 'B' | ('M' << 8)},
      {"file size", 2, 4, 458962},
      {"reserved 1", 6, 2, 0},
      {"reserved 2", 8, 2, 0},
      {"pixel data offset", 10, 4, 1078},
      {"info header size", 14, 4, 40},
      {"width", 18, 4, 644},
      {"height (positive: bottom-up)", 22, 4, 711},
      {"planes", 26, 2, 1},
      {"bits per pixel", 28, 2, 8},
      {"compression", 30, 4, 0},
      {"image data size", 34, 4, 457884},
      {"horizontal resolution", 38, 4, 0},
      {"vertical resolution", 42, 4, 0},
      {"colours used", 46, 4, 0},
      {"colours important", 50, 4, 0},
  };
  expect_fields(bmp, fields);
}

TEST(Chart, PaletteIsTheCubeThenTheChartsOwnColours) {
  const auto bmp = builtin::chart_bmp();
  ASSERT_EQ(bmp.size(), 458962U);
  // Blue varies fastest, so the entry for level positions r, g, b is 36r + 6g + b: entry 1 is
  // (255, 255, 198) and entry 6 is (255, 198, 255). The cube fills entries 0 to 215.
  std::size_t i = 0;
  for (std::uint8_t r : kCubeLevels) {
    for (std::uint8_t g : kCubeLevels) {
      for (std::uint8_t b : kCubeLevels) {
        EXPECT_EQ(palette_entry(bmp, i), (Rgb{r, g, b})) << "entry " << i;
        ++i;
      }
    }
  }
  EXPECT_EQ(palette_entry(bmp, 0), (Rgb{255, 255, 255}));
  for (std::size_t e = 0; e < 256; ++e) EXPECT_EQ(bmp[54 + e * 4 + 3], 0) << "entry " << e;

  // Each shop colour has a slot among the own 40, and pixels use that slot.
  std::array<std::size_t, 256> uses{};
  // Every byte from 1078 on can be counted as a pixel because a row of 644 bytes is already a
  // multiple of 4 and has no padding.
  for (std::size_t p = 1078; p < bmp.size(); ++p) ++uses[bmp[p]];
  for (const Rgb& shop : kShopColours) {
    bool found = false;
    // The search starts after the cube's 216 entries and doesn't stop at a match, so if a shop
    // colour had two slots, both would have to be in use.
    for (std::size_t e = 216; e < 256; ++e) {
      if (palette_entry(bmp, e) != shop) continue;
      found = true;
      EXPECT_GT(uses[e], 0U) << "entry " << e;
    }
    EXPECT_TRUE(found) << int{shop.r} << ", " << int{shop.g} << ", " << int{shop.b};
  }
}

TEST(Chart, DecodesUprightWithTheLegendInTheLowerLeft) {
  const auto bmp = builtin::chart_bmp();
  const auto result = decode_bmp(bmp);
  ASSERT_TRUE(result.ok()) << result.error();
  const RgbaImage& chart = result.value();
  ASSERT_EQ(chart.width, 644);
  ASSERT_EQ(chart.height, 711);

  // The first stored row is the bottom one.
  for (int x = 0; x < 644; x += 7) {
    // The expected colours come straight from the stored bytes, not from the decoder. Picture row
    // y is stored row 710 - y, so the top row starts 710 * 644 bytes into the pixel data.
    const auto top = palette_entry(bmp, bmp[1078 + 710 * 644 + static_cast<std::size_t>(x)]);
    const auto bottom = palette_entry(bmp, bmp[1078 + static_cast<std::size_t>(x)]);
    EXPECT_EQ((Rgb{chart.pixel(x, 0)[0], chart.pixel(x, 0)[1], chart.pixel(x, 0)[2]}), top);
    EXPECT_EQ((Rgb{chart.pixel(x, 710)[0], chart.pixel(x, 710)[1], chart.pixel(x, 710)[2]}),
              bottom);
  }

  struct Probe {
    const char* what = nullptr;
    int x = 0;
    int y = 0;
    Rgb rgb;
  };
  // Coordinates count from the top left, with y growing downwards. The legend's dots share column
  // 22 and lie 17 rows apart.
  const Probe probes[] = {
      {"legend's body shop dot", 22, 621, kShopColours[0]},
      {"legend's car lot dot", 22, 638, kShopColours[1]},
      {"legend's car specialties dot", 22, 655, kShopColours[2]},
      {"legend's graphics shop dot", 22, 672, kShopColours[3]},
      {"legend's performance shop dot", 22, 689, kShopColours[4]},
      {"legend's frame", 6, 650, {0, 0, 0}},
      {"legend's background", 150, 700, {255, 255, 255}},
      {"rule left of the address", 628, 20, {0, 0, 0}},
      {"margin above the address", 638, 20, {255, 255, 255}},
      {"credit box background", 600, 38, {255, 255, 255}},
  };
  for (const Probe& p : probes) {
    const std::uint8_t* px = chart.pixel(p.x, p.y);
    EXPECT_EQ((Rgb{px[0], px[1], px[2]}), p.rgb) << p.what << " at (" << p.x << ", " << p.y << ")";
    EXPECT_EQ(px[3], 255) << p.what;
  }
}

// Counts 4-connected patches of each shop colour: the dots on the map and in the legend.
TEST(Chart, ShowsAtLeastSixtyShopDotsOfEveryKind) {
  const auto result = decode_bmp(builtin::chart_bmp());
  ASSERT_TRUE(result.ok()) << result.error();
  const RgbaImage& chart = result.value();
  auto index_of = [&](int x, int y) {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(chart.width) +
           static_cast<std::size_t>(x);
  };
  // The index of the row just past the end equals the pixel count, so it gives the size. A value
  // of -1 means either no shop colour or a pixel already counted.
  std::vector<int> kind(index_of(0, chart.height), -1);
  for (int y = 0; y < chart.height; ++y) {
    for (int x = 0; x < chart.width; ++x) {
      const std::uint8_t* p = chart.pixel(x, y);
      for (std::size_t k = 0; k < kShopColours.size(); ++k) {
        // Only an exact match counts; a pixel of a slightly different shade stays -1 and can
        // separate two patches.
        if (Rgb{p[0], p[1], p[2]} == kShopColours[k]) {
          kind[index_of(x, y)] = static_cast<int>(k);
        }
      }
    }
  }
  std::array<int, 5> dots{};
  std::array<int, 4> quarters{};  // dots in each quarter of the picture
  std::vector<int> stack;
  // Each pixel still marked starts a flood fill that takes in its whole patch, so a patch is
  // counted once, from the first of its pixels in row order.
  for (std::size_t start = 0; start < kind.size(); ++start) {
    const int k = kind[start];
    if (k < 0) continue;
    int area = 0;
    const int start_x = static_cast<int>(start) % chart.width;
    const int start_y = static_cast<int>(start) / chart.width;
    stack.assign(1, static_cast<int>(start));
    kind[start] = -1;
    while (!stack.empty()) {
      const int at = stack.back();
      stack.pop_back();
      ++area;
      const int x = at % chart.width, y = at / chart.width;
      const int next[4][2] = {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}};
      for (const auto& n : next) {
        // Neighbours are tested as x and y before they become an index; otherwise x = -1 would
        // land on the last pixel of the row above.
        if (n[0] < 0 || n[1] < 0 || n[0] >= chart.width || n[1] >= chart.height) continue;
        const std::size_t i = index_of(n[0], n[1]);
        if (kind[i] == k) {
          // The mark is cleared on pushing rather than on popping, so a pixel reached from two
          // neighbours isn't stacked and counted twice.
          kind[i] = -1;
          stack.push_back(static_cast<int>(i));
        }
      }
    }
    if (area < 20) continue;  // a stray edge pixel, not a dot
    ++dots[static_cast<std::size_t>(k)];
    // Bit 0 is set for the right half and bit 1 for the lower half: a patch starting at (400, 600)
    // falls in quarter 3, one at (400, 100) in quarter 1. The start pixel alone decides, so a dot
    // across the middle counts in one quarter.
    const int quarter =
        (start_x >= chart.width / 2 ? 1 : 0) + (start_y >= chart.height / 2 ? 2 : 0);
    ++quarters[static_cast<std::size_t>(quarter)];
  }
  for (std::size_t q = 0; q < quarters.size(); ++q) {
    EXPECT_GE(quarters[q], 10) << "quarter " << q << ": the shops are spread over the city";
  }
  int total = 0;
  for (std::size_t k = 0; k < dots.size(); ++k) {
    EXPECT_GE(dots[k], 2) << "kind " << k << " needs a legend dot and a map dot";
    total += dots[k];
  }
  EXPECT_GE(total, 60 + 5) << "sixty on the map and five in the legend";
}

// The contact address runs up the right edge: its ink is tall and narrow there.
TEST(Chart, ContactAddressRunsVerticallyAlongTheRightEdge) {
  const auto result = decode_bmp(builtin::chart_bmp());
  ASSERT_TRUE(result.ok()) << result.error();
  const RgbaImage& chart = result.value();
  // The bounds start inside out, so the first ink pixel sets all four. With no ink, right stays
  // below left, which the assertion after the loops catches.
  int left = chart.width, right = -1, top = chart.height, bottom = -1;
  for (int y = 0; y < chart.height; ++y) {
    // Starting at column 630 leaves out the black rule at column 628, which would otherwise
    // stretch the bounds.
    for (int x = 630; x < chart.width; ++x) {
      const std::uint8_t* p = chart.pixel(x, y);
      // A pixel counts as ink once any channel is 128 or less, so strong colours count as well as
      // black.
      if (p[0] > 128 && p[1] > 128 && p[2] > 128) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  ASSERT_GE(right, left) << "no ink beside the right edge";
  EXPECT_LE(right - left + 1, 12);
  EXPECT_GE(bottom - top + 1, 80);
}

TEST(Icon, DirectoryAndHeadersDescribeThreeEightBitImages) {
  const auto ico = builtin::program_icon_ico();
  ASSERT_EQ(ico.size(), 7406U);
  const Field directory[] = {{"reserved", 0, 2, 0}, {"type", 2, 2, 1}, {"count", 4, 2, 3}};
  expect_fields(ico, directory);
  struct Entry {
    std::uint32_t side, bytes, offset;
  };
  // Each size is header, palette, pixels and mask, with mask rows padded to 4 bytes: for side 16,
  // 40 + 1024 + 256 + 64 = 1384. The images follow the 54-byte directory without gaps, so each
  // offset is the previous offset plus its size, and the last ends at 7406.
  const Entry entries[] = {{16, 1384, 54}, {32, 2216, 1438}, {48, 3752, 3654}};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(testing::Message() << "entry " << i + 1);
    const std::size_t e = 6 + 16 * i;
    const Entry& want = entries[i];
    const Field fields[] = {
        {"width", e, 1, want.side},
        {"height", e + 1, 1, want.side},
        {"colour count (0: 256)", e + 2, 1, 0},
        {"reserved", e + 3, 1, 0},
        {"planes", e + 4, 2, 0},
        {"bit count", e + 6, 2, 0},
        {"bytes", e + 8, 4, want.bytes},
        {"offset", e + 12, 4, want.offset},
        {"info header size", want.offset, 4, 40},
        {"image width", want.offset + 4, 4, want.side},
        {"image height (colour and mask)", want.offset + 8, 4, want.side * 2},
        {"image planes", want.offset + 12, 2, 1},
        {"image bits per pixel", want.offset + 14, 2, 8},
        {"image compression", want.offset + 16, 4, 0},
        {"image colours used (0: 256)", want.offset + 32, 4, 0},
    };
    expect_fields(ico, fields);
  }
}

TEST(Icon, BookIsOpaqueAndItsSurroundingsTransparent) {
  const auto result = decode_ico(builtin::program_icon_ico());
  ASSERT_TRUE(result.ok()) << result.error();
  const auto& images = result.value();
  ASSERT_EQ(images.size(), 3U);
  for (std::size_t i = 0; i < 3; ++i) {
    const RgbaImage& img = images[i];
    // The decoded images are expected in directory order: 16, 32, then 48.
    const int side = 16 * static_cast<int>(i + 1);
    SCOPED_TRACE(testing::Message() << "image of " << side);
    ASSERT_EQ(img.width, side);
    ASSERT_EQ(img.height, side);
    for (const auto& [x, y] : {std::pair{0, 0}, {side - 1, side - 1}, {0, side - 1}}) {
      EXPECT_EQ(img.pixel(x, y)[3], 0) << "corner (" << x << ", " << y << ")";
    }
    EXPECT_EQ(img.pixel(side / 2, side / 2)[3], 255) << "centre";
    // Mostly purple: among the opaque pixels, blue and red outweigh green.
    long red = 0, green = 0, blue = 0;
    int opaque = 0;
    for (int y = 0; y < side; ++y) {
      for (int x = 0; x < side; ++x) {
        const std::uint8_t* p = img.pixel(x, y);
        // Transparent pixels are left out of the sums, so whatever colour they store can't tip the
        // comparison. The three sums cover the same pixels and can be compared without averaging.
        if (p[3] == 0) continue;
        ++opaque;
        red += p[0];
        green += p[1];
        blue += p[2];
      }
    }
    EXPECT_GT(opaque, side * side / 3);
    EXPECT_GT(blue, green);
    EXPECT_GT(red, green);
  }
}

}  // namespace
}  // namespace tolvenar
