// A decoded picture: top-down rows of 8-bit R, G, B, A.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tolvenar {

// One pixel's colour without its alpha: what the decoders, the asset tools and the tests
// compare.
struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes, row 0 at the top

  const std::uint8_t* pixel(int x, int y) const {
    return rgba.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                          static_cast<std::size_t>(x)) *
                             4U;
  }
  Rgb rgb(int x, int y) const {
    const std::uint8_t* p = pixel(x, y);
    return {p[0], p[1], p[2]};
  }
};

}  // namespace tolvenar
