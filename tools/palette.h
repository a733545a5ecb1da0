// The fixed 256-colour palettes of the generated pictures and the mapping onto them.
#pragma once

#include "image.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tolvenar::tools {

using Palette = std::array<Rgb, 256>;

// The first 216 entries of every palette: the 6 x 6 x 6 cube on the levels 255, 198, 144,
// 91, 42, 0, red slowest and blue fastest, so entry 0 is white and entry 215 black.
inline constexpr std::array<std::uint8_t, 6> kCubeLevels = {255, 198, 144, 91, 42, 0};
inline constexpr int kCubeEntries = 216;
inline constexpr int kOwnEntries = 40;

// The cube followed by exactly 40 own colours; throws if `own` is not 40 long or names a
// colour twice.
Palette make_palette(const std::vector<Rgb>& own);

// Maps drawn pixels to palette indices. A pixel further than `tolerance` (Euclidean, in
// 0..255 units) from every entry is an error: the picture would not look as drawn.
class PaletteMapper {
 public:
  PaletteMapper(const Palette& palette, double tolerance);
  // Throws std::runtime_error naming the pixel and its colour.
  std::uint8_t index_of(Rgb colour, int x, int y) const;
  // The entry that is exactly `colour`; throws if there is none.
  std::uint8_t exact(Rgb colour) const;

 private:
  const Palette& palette_;
  double tolerance_;
};

// The colour a fraction `t` of the way from `a` to `b`, rounded.
Rgb mix(Rgb a, Rgb b, double t);

std::string describe(Rgb c);

}  // namespace tolvenar::tools
