// What every picture a decoder accepts must satisfy, whatever bytes it came from.
#pragma once

#include "image.h"

#include <cstddef>

namespace tolvenar::fuzzing {

inline bool well_formed(const RgbaImage& image) {
  return image.width > 0 && image.height > 0 &&
         image.rgba.size() ==
             static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4U;
}

}  // namespace tolvenar::fuzzing
