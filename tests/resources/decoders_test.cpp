// The decoders on hand-made fixtures: each a few pixels with distinct rows, so that reading
// the rows in the wrong order, or a pixel from the wrong place, changes the answer.
#include "decoders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tolvenar {
namespace {

// The 2 x 3 picture most fixtures hold, top row first: red, green; blue, white; black, grey.
constexpr std::array<Rgb, 6> kColourPicture = {
    {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}, {0, 0, 0}, {128, 128, 128}}};

// 24 bits per pixel, bottom-up; rows of 6 bytes padded to 8.
constexpr std::uint8_t kBmp24[] = {
    'B', 'M', 78,  0,   0,   0,          // signature, file size 78
    0,   0,   0,   0,                    // reserved
    54,  0,   0,   0,                    // pixel data offset
    40,  0,   0,   0,                    // info header size
    2,   0,   0,   0,                    // width 2
    3,   0,   0,   0,                    // height 3, bottom-up
    1,   0,   24,  0,                    // planes 1, 24 bits per pixel
    0,   0,   0,   0,                    // no compression
    24,  0,   0,   0,                    // image data size
    0,   0,   0,   0,   0,   0,   0, 0,  // resolution
    0,   0,   0,   0,   0,   0,   0, 0,  // colours used, important
    0,   0,   0,   128, 128, 128, 0, 0,  // bottom row: black, grey (B, G, R)
    255, 0,   0,   255, 255, 255, 0, 0,  // middle row: blue, white
    0,   0,   255, 0,   255, 0,   0, 0,  // top row: red, green
};
static_assert(sizeof(kBmp24) == 78);

// 32 bits per pixel, top-down (negative height); the fourth byte is unused.
constexpr std::uint8_t kBmp32TopDown[] = {
    'B',  'M',  78,   0,    0,   0,   0,   0, 0, 0, 54, 0, 0, 0,  // file header, pixels at 54
    40,   0,    0,    0,                                          // info header size
    2,    0,    0,    0,                                          // width 2
    0xFD, 0xFF, 0xFF, 0xFF,                                       // height -3: top-down
    1,    0,    32,   0,                                          // planes 1, 32 bits per pixel
    0,    0,    0,    0,    0,   0,   0,   0,                     // no compression, size 0
    0,    0,    0,    0,    0,   0,   0,   0, 0, 0, 0,  0, 0, 0, 0, 0,  // resolution, colours
    0,    0,    255,  7,    0,   255, 0,   7,                           // top row: red, green
    255,  0,    0,    7,    255, 255, 255, 7,                           // middle row: blue, white
    0,    0,    0,    7,    128, 128, 128, 7,                           // bottom row: black, grey
};
static_assert(sizeof(kBmp32TopDown) == 78);

// 8 bits per pixel, top-down, a palette of 6 entries; rows of 2 bytes padded to 4.
constexpr std::uint8_t kBmp8TopDown[] = {
    'B',  'M',  90,   0,    0,  0,   0, 0, 0,   0,   78,  0, 0, 0,  // file header, pixels at 78
    40,   0,    0,    0,                                            // info header size
    2,    0,    0,    0,                                            // width 2
    0xFD, 0xFF, 0xFF, 0xFF,                                         // height -3: top-down
    1,    0,    8,    0,                                            // planes 1, 8 bits per pixel
    0,    0,    0,    0,    12, 0,   0, 0,                          // no compression, size 12
    0,    0,    0,    0,    0,  0,   0, 0,                          // resolution
    6,    0,    0,    0,    0,  0,   0, 0,                          // 6 colours used, 0 important
    0,    0,    255,  0,    0,  255, 0, 0, 255, 0,   0,   0,        // B, G, R, 0: red, green, blue
    255,  255,  255,  0,    0,  0,   0, 0, 128, 128, 128, 0,        // white, black, grey
    0,    1,    0,    0,                                            // top row
    2,    3,    0,    0,                                            // middle row
    4,    5,    0,    0,                                            // bottom row
};
static_assert(sizeof(kBmp8TopDown) == 90);
constexpr std::size_t kBmp8FirstPixel = 78;

// 4 bits per pixel, bottom-up, the same 6-entry palette; one byte a row, padded to 4.
constexpr std::uint8_t kBmp4[] = {
    'B',  'M', 90,  0, 0, 0,   0, 0, 0,   0,   78,  0, 0, 0,  // file header, pixels at 78
    40,   0,   0,   0, 2, 0,   0, 0, 3,   0,   0,   0,        // header size, width 2, height 3
    1,    0,   4,   0,                                        // planes 1, 4 bits per pixel
    0,    0,   0,   0, 0, 0,   0, 0,                          // no compression, size 0
    0,    0,   0,   0, 0, 0,   0, 0,                          // resolution
    6,    0,   0,   0, 0, 0,   0, 0,                          // 6 colours used
    0,    0,   255, 0, 0, 255, 0, 0, 255, 0,   0,   0,        // red, green, blue
    255,  255, 255, 0, 0, 0,   0, 0, 128, 128, 128, 0,        // white, black, grey
    0x45, 0,   0,   0,                                        // bottom row: black, grey
    0x23, 0,   0,   0,                                        // middle row: blue, white
    0x01, 0,   0,   0,                                        // top row: red, green
};
static_assert(sizeof(kBmp4) == 90);

// 1 bit per pixel, bottom-up, the full 2-entry palette (colours used 0).
constexpr std::uint8_t kBmp1[] = {
    'B',  'M', 74, 0, 0,   0,   0,   0, 0, 0, 62, 0, 0, 0,        // file header, pixels at 62
    40,   0,   0,  0, 2,   0,   0,   0, 3, 0, 0,  0,              // header size, width 2, height 3
    1,    0,   1,  0,                                             // planes 1, 1 bit per pixel
    0,    0,   0,  0, 0,   0,   0,   0, 0, 0, 0,  0, 0, 0, 0, 0,  // compression, size, resolution
    0,    0,   0,  0, 0,   0,   0,   0,                           // colours used, important
    0,    0,   0,  0, 255, 255, 255, 0,                           // palette: black, white
    0xC0, 0,   0,  0,                                             // bottom row: white, white
    0x80, 0,   0,  0,                                             // middle row: white, black
    0x40, 0,   0,  0,                                             // top row: black, white
};
static_assert(sizeof(kBmp1) == 74);

constexpr Rgb kBlack = {0, 0, 0};
constexpr Rgb kWhite = {255, 255, 255};
constexpr std::array<Rgb, 6> kOneBitPicture = {{kBlack, kWhite, kWhite, kBlack, kWhite, kWhite}};

TEST(DecodeBmp, EveryFormDecodesTheRightWayUp) {
  struct Case {
    const char* name;
    std::span<const std::uint8_t> file;
    std::array<Rgb, 6> picture;
  };
  const Case cases[] = {
      {"24-bit bottom-up", kBmp24, kColourPicture},
      {"32-bit top-down", kBmp32TopDown, kColourPicture},
      {"8-bit top-down", kBmp8TopDown, kColourPicture},
      {"4-bit bottom-up", kBmp4, kColourPicture},
      {"1-bit bottom-up", kBmp1, kOneBitPicture},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = decode_bmp(c.file);
    ASSERT_TRUE(result.ok()) << result.error();
    const RgbaImage& img = result.value();
    ASSERT_EQ(img.width, 2);
    ASSERT_EQ(img.height, 3);
    ASSERT_EQ(img.rgba.size(), 2U * 3U * 4U);
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 2; ++x) {
        const std::uint8_t* p = img.pixel(x, y);
        const Rgb& want = c.picture[static_cast<std::size_t>(y) * 2 + static_cast<std::size_t>(x)];
        EXPECT_EQ((Rgb{p[0], p[1], p[2]}), want) << "at (" << x << ", " << y << ")";
        EXPECT_EQ(p[3], 255) << "at (" << x << ", " << y << ")";
      }
    }
  }
}

// A 2 x 2 icon, 24 bits per pixel: the top-left and bottom-right pixels are masked out.
constexpr std::uint8_t kIco[] = {
    0,    0, 1,   0,   1,   0,          // reserved, type 1 (icon), one image
    2,    2, 0,   0,                    // width 2, height 2, no palette count, reserved
    0,    0, 0,   0,                    // planes 0, bits per pixel 0
    64,   0, 0,   0,                    // image data size 64
    22,   0, 0,   0,                    // image data offset 22
    40,   0, 0,   0,                    // info header size
    2,    0, 0,   0,                    // width 2
    4,    0, 0,   0,                    // height 4: colour rows and mask rows
    1,    0, 24,  0,                    // planes 1, 24 bits per pixel
    0,    0, 0,   0,   0,   0,   0, 0,  // no compression, size 0
    0,    0, 0,   0,   0,   0,   0, 0,  // resolution
    0,    0, 0,   0,   0,   0,   0, 0,  // colours used, important
    255,  0, 0,   0,   255, 0,   0, 0,  // bottom colour row: blue, green
    0,    0, 255, 255, 255, 255, 0, 0,  // top colour row: red, white
    0x40, 0, 0,   0,                    // bottom mask row: right pixel masked
    0x80, 0, 0,   0,                    // top mask row: left pixel masked
};
static_assert(sizeof(kIco) == 86);

TEST(DecodeIco, PixelsUnderASetMaskBitAreTransparent) {
  const auto result = decode_ico(kIco);
  ASSERT_TRUE(result.ok()) << result.error();
  ASSERT_EQ(result.value().size(), 1U);
  const RgbaImage& img = result.value()[0];
  ASSERT_EQ(img.width, 2);
  ASSERT_EQ(img.height, 2);
  struct Want {
    int x = 0;
    int y = 0;
    Rgb rgb;
    std::uint8_t alpha = 0;
  };
  const Want wants[] = {
      {0, 0, {255, 0, 0}, 0},
      {1, 0, {255, 255, 255}, 255},
      {0, 1, {0, 0, 255}, 255},
      {1, 1, {0, 255, 0}, 0},
  };
  for (const Want& w : wants) {
    const std::uint8_t* p = img.pixel(w.x, w.y);
    EXPECT_EQ((Rgb{p[0], p[1], p[2]}), w.rgb) << "at (" << w.x << ", " << w.y << ")";
    EXPECT_EQ(p[3], w.alpha) << "at (" << w.x << ", " << w.y << ")";
  }
}

std::vector<std::uint8_t> patched(std::span<const std::uint8_t> base, std::size_t at,
                                  std::vector<std::uint8_t> bytes) {
  std::vector<std::uint8_t> out(base.begin(), base.end());
  for (std::size_t i = 0; i < bytes.size(); ++i) out.at(at + i) = bytes[i];
  return out;
}

std::vector<std::uint8_t> truncated(std::span<const std::uint8_t> base, std::size_t length) {
  return {base.begin(), base.begin() + static_cast<std::ptrdiff_t>(length)};
}

std::vector<std::uint8_t> little_endian(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
          static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
}

// kBmp24 with `count` zero bytes between its 40-byte header and its pixels: its file size and
// pixel data offset moved on to match.
std::vector<std::uint8_t> bmp24_with_gap(std::size_t count) {
  std::vector<std::uint8_t> out(std::begin(kBmp24), std::end(kBmp24));
  out.insert(out.begin() + 54, count, 0);
  const auto moved = [count](std::size_t value) {
    return little_endian(static_cast<std::uint32_t>(value + count));
  };
  return patched(patched(out, 2, moved(sizeof(kBmp24))), 10, moved(54));
}

// The larger headers begin with the classic one's fields, and a true-colour file may carry a
// palette of up to 256 entries that its pixels do not use: the picture is the same.
TEST(DecodeBmp, LargerHeadersAndAnUnusedPaletteChangeNothing) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> file;
  };
  const Case cases[] = {
      {"52-byte header", patched(bmp24_with_gap(12), 14, {52})},
      {"56-byte header", patched(bmp24_with_gap(16), 14, {56})},
      {"108-byte header", patched(bmp24_with_gap(68), 14, {108})},
      {"124-byte header", patched(bmp24_with_gap(84), 14, {124})},
      {"256-entry palette", patched(bmp24_with_gap(1024), 46, little_endian(256))},
  };
  const auto classic = decode_bmp(kBmp24);
  ASSERT_TRUE(classic.ok()) << classic.error();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = decode_bmp(c.file);
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result.value().width, 2);
    EXPECT_EQ(result.value().height, 3);
    EXPECT_EQ(result.value().rgba, classic.value().rgba);
  }
}

// A row of fewer than 32 bits still takes 4 bytes: kBmp1 cut to its left column, one bit of
// each row, reads its rows 4 bytes apart.
TEST(DecodeBmp, RowsOfOnePixelArePaddedToFourBytes) {
  const auto result = decode_bmp(patched(kBmp1, 18, {1}));
  ASSERT_TRUE(result.ok()) << result.error();
  ASSERT_EQ(result.value().width, 1);
  ASSERT_EQ(result.value().height, 3);
  for (int y = 0; y < 3; ++y) {
    EXPECT_EQ(result.value().rgb(0, y), kOneBitPicture[static_cast<std::size_t>(y) * 2])
        << "row " << y;
  }
}

// A 2 x 1 icon at 32 bits per pixel: its own alpha counts, and the mask still hides.
constexpr std::uint8_t kIco32[] = {
    0,    0,   1,   0,   1, 0,  // reserved, type 1 (icon), one image
    2,    1,   0,   0,          // width 2, height 1
    0,    0,   0,   0,          // planes 0, bits per pixel 0
    52,   0,   0,   0,          // image data size
    22,   0,   0,   0,          // image data offset
    40,   0,   0,   0,          // info header size
    2,    0,   0,   0,          // width 2
    2,    0,   0,   0,          // height 2: one colour row, one mask row
    1,    0,   32,  0,          // planes 1, 32 bits per pixel
    0,    0,   0,   0,   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // compression, size, resolution
    0,    0,   0,   0,   0, 0, 0, 0,                          // colours used, important
    0,    0,   255, 128,                                      // red at half alpha
    0,    255, 0,   255,                                      // green, opaque
    0x40, 0,   0,   0,                                        // mask: the right pixel hidden
};
static_assert(sizeof(kIco32) == 74);
constexpr std::size_t kIco32Alpha0 = 65, kIco32Alpha1 = 69, kIco32Mask = 70;

// A black `width` x `height` icon at 24 bits per pixel whose mask hides the columns in
// `masked` on every row. The directory stores a side of 256 as 0 and gives planes 1 and
// 24 bits per pixel, as most writers do.
std::vector<std::uint8_t> black_icon(std::uint32_t width, std::uint32_t height,
                                     const std::vector<std::uint32_t>& masked) {
  const std::uint32_t colour_row = (width * 3 + 3) / 4 * 4;  // rows padded to 4 bytes
  const std::uint32_t mask_row = (width + 31) / 32 * 4;
  std::vector<std::uint8_t> file = {0,
                                    0,
                                    1,
                                    0,
                                    1,
                                    0,  // reserved, type 1 (icon), one image
                                    static_cast<std::uint8_t>(width % 256),
                                    static_cast<std::uint8_t>(height % 256),
                                    0,
                                    0,  // sides
                                    1,
                                    0,
                                    24,
                                    0};  // planes 1, 24 bits per pixel
  auto append = [&file](const std::vector<std::uint8_t>& bytes) {
    file.insert(file.end(), bytes.begin(), bytes.end());
  };
  append(little_endian(40 + (colour_row + mask_row) * height));  // image data size
  append(little_endian(22));                                     // image data offset
  append(little_endian(40));                                     // info header size
  append(little_endian(width));
  append(little_endian(2 * height));
  append({1, 0, 24, 0});  // planes 1, 24 bits per pixel
  file.resize(file.size() + 24 + std::size_t{colour_row} * height, 0);  // the rest 0, black rows
  std::vector<std::uint8_t> mask(mask_row, 0);
  for (const std::uint32_t x : masked)
    mask.at(x / 8) |= static_cast<std::uint8_t>(0x80U >> (x % 8));
  for (std::uint32_t y = 0; y < height; ++y) append(mask);
  return file;
}

// Wider than a byte of mask, and the largest sides, which the directory stores as 0.
TEST(DecodeIco, TheMaskHidesItsColumnsAtEverySize) {
  struct Case {
    const char* name;
    std::uint32_t width, height;
    std::vector<std::uint32_t> masked;
  };
  const Case cases[] = {
      {"9 x 1", 9, 1, {7, 8}},
      {"256 x 1", 256, 1, {0, 200, 255}},
      {"1 x 256", 1, 256, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = decode_ico(black_icon(c.width, c.height, c.masked));
    ASSERT_TRUE(result.ok()) << result.error();
    const RgbaImage& img = result.value().at(0);
    ASSERT_EQ(img.width, static_cast<int>(c.width));
    ASSERT_EQ(img.height, static_cast<int>(c.height));
    for (const int y : {0, img.height - 1}) {
      for (std::uint32_t x = 0; x < c.width; ++x) {
        const bool hidden = std::find(c.masked.begin(), c.masked.end(), x) != c.masked.end();
        const std::uint8_t* p = img.pixel(static_cast<int>(x), y);
        EXPECT_EQ((Rgb{p[0], p[1], p[2]}), kBlack) << "at (" << x << ", " << y << ")";
        EXPECT_EQ(p[3], hidden ? 0 : 255) << "at (" << x << ", " << y << ")";
      }
    }
  }
}

TEST(DecodeIco, ThirtyTwoBitImagesUseTheirAlphaUnlessItIsAllZero) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> file;
    std::array<std::uint8_t, 2> alpha;
  };
  const Case cases[] = {
      {"own alpha", {std::begin(kIco32), std::end(kIco32)}, {128, 0}},
      // Older writers left the fourth byte 0 everywhere and meant only the mask.
      {"alpha all zero", patched(patched(kIco32, kIco32Alpha0, {0}), kIco32Alpha1, {0}), {255, 0}},
      // One alpha byte set is enough, wherever it is; each pixel takes its own.
      {"only the second alpha set, nothing masked",
       patched(patched(kIco32, kIco32Alpha0, {0}), kIco32Mask, {0}),
       {0, 255}},
      {"directory gives planes 1 and 32 bits",
       patched(patched(kIco32, 10, {1}), 12, {32}),
       {128, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = decode_ico(c.file);
    ASSERT_TRUE(result.ok()) << result.error();
    const RgbaImage& img = result.value().at(0);
    EXPECT_EQ((Rgb{img.pixel(0, 0)[0], img.pixel(0, 0)[1], img.pixel(0, 0)[2]}), (Rgb{255, 0, 0}));
    EXPECT_EQ(img.pixel(0, 0)[3], c.alpha[0]);
    EXPECT_EQ(img.pixel(1, 0)[3], c.alpha[1]);
  }
}

TEST(Decoders, MalformedInputsAreRefusedWithAReason) {
  struct Case {
    const char* name;
    bool icon;
    std::vector<std::uint8_t> input;
    const char* reason;
  };
  std::vector<std::uint8_t> png_icon =
      patched(kIco, 22, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A});
  // Two directory entries, both pointing at the one image.
  std::vector<std::uint8_t> two_entries_sharing = patched(kIco, 4, {2});
  two_entries_sharing.insert(two_entries_sharing.begin() + 22, kIco + 6, kIco + 22);
  for (std::size_t entry : {6U, 22U}) {
    two_entries_sharing = patched(two_entries_sharing, entry + 12, little_endian(38));
  }
  const Case cases[] = {
      {"empty", false, {}, "bmp: file header truncated (0 of 14 bytes)"},
      {"cut in file header", false, truncated(kBmp24, 10), "file header truncated"},
      {"cut in info header", false, patched(truncated(kBmp24, 30), 2, {30}),
       "info header at offset 14 truncated"},
      {"bad signature", false, patched(kBmp24, 0, {'B', 'X'}), "signature"},
      {"file size beyond data", false, truncated(kBmp24, 77), "file size field 78"},
      {"reserved set", false, patched(kBmp24, 6, {1}), "reserved"},
      {"reserved high byte set", false, patched(kBmp24, 7, {1}),
       "bmp: reserved fields at offset 6 are not 0"},
      {"second reserved high byte set", false, patched(kBmp24, 9, {1}),
       "bmp: reserved fields at offset 6 are not 0"},
      {"pixel offset past end", false, patched(kBmp24, 10, little_endian(2000)),
       "pixel data offset 2000 past end of file (78 bytes)"},
      {"palette overlaps pixels", false, patched(kBmp8TopDown, 10, {60}), "overlaps"},
      {"palette overlaps pixels by a byte", false, patched(kBmp8TopDown, 10, {77}),
       "bmp: palette of 6 entries at offset 54 overlaps pixel data offset 77"},
      {"header size 12", false, patched(kBmp24, 14, {12}), "info header size 12"},
      {"cut in a 124-byte header", false,
       patched(patched(truncated(kBmp24, 60), 2, {60}), 14, {124}),
       "bmp: info header of 124 bytes at offset 14 truncated (60 bytes)"},
      // Both bytes of a 16-bit field count.
      {"280 bits per pixel", false, patched(kBmp24, 28, {24, 1}),
       "bits per pixel 280 not supported"},
      {"width 0", false, patched(kBmp24, 18, little_endian(0)), "width 0"},
      {"width negative", false, patched(kBmp24, 18, little_endian(0xFFFFFFFE)), "width -2"},
      {"height 0", false, patched(kBmp24, 22, little_endian(0)), "height 0"},
      {"width absurd", false, patched(kBmp24, 18, little_endian(1000000)), "width 1000000"},
      {"height absurd", false, patched(kBmp24, 22, little_endian(0x80000000)),
       "height -2147483648"},
      {"area absurd", false,
       patched(patched(kBmp24, 18, little_endian(16384)), 22, little_endian(16384)), "too large"},
      {"rows past end", false, patched(kBmp32TopDown, 22, little_endian(0xFFFFFFFC)),
       "pixel data of 32 bytes at offset 54 runs past end of file (78 bytes)"},
      {"planes 2", false, patched(kBmp24, 26, {2}), "planes 2"},
      {"16 bits per pixel", false, patched(kBmp24, 28, {16}), "bits per pixel 16"},
      {"run-length compressed", false, patched(kBmp8TopDown, 30, {1}), "compression 1"},
      {"image size too small", false, patched(kBmp24, 34, {23}), "image data size 23"},
      {"too many colours", false, patched(kBmp8TopDown, 46, little_endian(300)),
       "colours used 300"},
      {"true colour, 257 colours", false, patched(kBmp24, 46, little_endian(257)),
       "bmp: colours used 257 more than 256"},
      {"too many important colours", false, patched(kBmp8TopDown, 50, {7}), "colours important 7"},
      {"index beyond palette", false, patched(kBmp8TopDown, kBmp8FirstPixel + 5, {9}),
       "pixel (1, 1) uses colour 9 beyond the palette of 6"},
      {"icon empty", true, {}, "icon: directory header truncated"},
      {"icon reserved", true, patched(kIco, 0, {1}), "reserved field at offset 0"},
      {"cursor", true, patched(kIco, 2, {2}), "icon: type 2 is not 1 (icon)"},
      {"no images", true, patched(kIco, 4, {0}), "image count is 0"},
      {"directory past end", true, patched(kIco, 4, {6}), "directory of 6 entries"},
      {"entry inside directory", true, patched(kIco, 18, little_endian(6)),
       "icon entry 1: image data at offset 6 lies inside the directory"},
      {"entries share data", true, two_entries_sharing,
       "icon entry 2: image data overlaps entry 1"},
      // The overlap is named by the later entry, whichever comes first in the file.
      {"entries overlap, the second's data first", true,
       patched(two_entries_sharing, 18, little_endian(40)),
       "icon entry 2: image data overlaps entry 1"},
      {"entry offset outside", true, patched(kIco, 18, little_endian(90)),
       "icon entry 1: image data at offset 90"},
      {"entry size outside", true, patched(kIco, 14, little_endian(65)), "runs past end of file"},
      {"entry reserved", true, patched(kIco, 9, {3}), "reserved byte 3"},
      // The directory's planes and bits per pixel are 0 when unset; the image's own header
      // says what counts, but a directory that claims more is no icon's.
      {"entry planes 2", true, patched(kIco, 10, {2}), "icon entry 1: planes 2 is not 0 or 1"},
      {"entry 33 bits per pixel", true, patched(kIco, 12, {33}),
       "icon entry 1: bits per pixel 33 too large"},
      {"PNG image", true, png_icon, "icon entry 1: PNG-compressed"},
      {"header height not doubled", true, patched(kIco, 30, {2}), "not twice directory height"},
      {"header width differs", true, patched(kIco, 26, {3}), "differs from directory width"},
      {"mask cut short", true, patched(kIco, 14, little_endian(63)), "need 64 bytes"},
      // An entry too short for its header: what is read stays inside the entry's own bytes.
      {"entry of 3 bytes", true, patched(kIco, 14, little_endian(3)),
       "icon entry 1: info header at offset 0 truncated (3 bytes)"},
      {"entry of 39 bytes", true, patched(kIco, 14, little_endian(39)),
       "icon entry 1: info header at offset 0 truncated (39 bytes)"},
      {"entry of its header alone", true, patched(kIco, 14, little_endian(40)),
       "icon entry 1: palette, pixels and mask need 64 bytes, entry has 40"},
      {"icon 16 bits per pixel", true, patched(kIco, 36, {16}), "bits per pixel 16"},
      // kIco32 at 1 bit per pixel with one colour used: its first colour bytes are the
      // palette, the next row's indices 0 and 1.
      {"icon index beyond palette", true,
       patched(patched(patched(kIco32, 36, {1}), 54, {1}), 66, {0x40}),
       "icon entry 1: pixel (1, 0) uses colour 1 beyond the palette of 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string error = c.icon ? decode_ico(c.input).error() : decode_bmp(c.input).error();
    EXPECT_NE(error.find(c.reason), std::string::npos) << "error: " << error;
  }
}

}  // namespace
}  // namespace tolvenar
