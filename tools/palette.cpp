/*
 * Builds 256-entry palettes and turns drawn colours into indices into them. make_palette() lays
 * the cube down first and the own colours after it; PaletteMapper then searches such a palette
 * from entry 216 round to 215, so that own entries are met before the cube's.
 */
#include "palette.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace tolvenar::tools {

// `t` has to lie in 0..1 for the result to fit a byte. The difference is taken as int, so it may
// be negative; 10 to 20 at 0.25 gives 12.5, rounded to 13.
Rgb mix(Rgb a, Rgb b, double t) {
  auto m = [t](std::uint8_t x, std::uint8_t y) {
    return static_cast<std::uint8_t>(std::lround(x + (y - x) * t));
  };
  return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b)};
}

std::string describe(Rgb c) {
  std::string text = "(";
  text += std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
  return text;
}

Palette make_palette(const std::vector<Rgb>& own) {
  if (own.size() != kOwnEntries) {
    throw std::runtime_error("palette: " + std::to_string(own.size()) +
                             " own colours, the layout has room for exactly 40");
  }
  Palette p{};
  int i = 0;
  // The entry for level positions r, g, b is 36r + 6g + b: (144, 0, 255) has positions 2, 5, 0 and
  // lands at 102.
  for (std::uint8_t r : kCubeLevels) {
    for (std::uint8_t g : kCubeLevels) {
      for (std::uint8_t b : kCubeLevels) p[static_cast<std::size_t>(i++)] = {r, g, b};
    }
  }
  for (const Rgb& c : own) {
    // An own colour may equal a cube entry (the graphics shop's maroon does); it keeps its
    // own slot so the picture's colours stay together. Repeats among own colours are waste.
    for (int j = kCubeEntries; j < i; ++j) {
      if (p[static_cast<std::size_t>(j)] == c) {
        throw std::runtime_error("palette: own colour " + describe(c) + " repeats entry " +
                                 std::to_string(j));
      }
    }
    p[static_cast<std::size_t>(i++)] = c;
  }
  return p;
}

// Only a reference to the palette is kept, so the palette must outlive the mapper.
PaletteMapper::PaletteMapper(const Palette& palette, double tolerance)
    : palette_(palette), tolerance_(tolerance) {}

std::uint8_t PaletteMapper::index_of(Rgb c, int x, int y) const {
  int best = 0;
  int best_d = std::numeric_limits<int>::max();
  // Own entries first: on a tie, a colour the picture chose wins over the cube's.
  for (int k = 0; k < 256; ++k) {
    const int i = (k + kCubeEntries) % 256;
    const Rgb& e = palette_[static_cast<std::size_t>(i)];
    const int dr = c.r - e.r, dg = c.g - e.g, db = c.b - e.b;
    const int d = dr * dr + dg * dg + db * db;
    if (d < best_d) {
      best_d = d;
      best = i;
    }
  }
  // Both sides are squared, which spares a root: with tolerance 2, a difference of (1, 1, 1) gives
  // 3 and passes, (2, 1, 0) gives 5 and throws.
  if (best_d > tolerance_ * tolerance_) {
    throw std::runtime_error("pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                             ") colour " + describe(c) + " has no palette entry within " +
                             std::to_string(static_cast<int>(tolerance_)) + " (nearest " +
                             describe(palette_[static_cast<std::size_t>(best)]) + ")");
  }
  return static_cast<std::uint8_t>(best);
}

std::uint8_t PaletteMapper::exact(Rgb c) const {
  for (int k = 0; k < 256; ++k) {
    const int i = (k + kCubeEntries) % 256;
    if (palette_[static_cast<std::size_t>(i)] == c) return static_cast<std::uint8_t>(i);
  }
  throw std::runtime_error("colour " + describe(c) + " is not in the palette");
}

}  // namespace tolvenar::tools
