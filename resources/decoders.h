// Strict decoders for the two picture formats the program carries.
#pragma once

#include "image.h"
#include "runtime/result.h"

#include <cstdint>
#include <span>
#include <vector>

namespace tolvenar {

// Each answers the whole picture, or why it refused its input (a short reason naming the field
// or offset).

// A Windows BMP file (1, 4, 8 bit palette, 24 or 32 bit, uncompressed; bottom-up or
// top-down) into a top-down RGBA image, alpha 255.
Result<RgbaImage> decode_bmp(std::span<const std::uint8_t> file);

// An icon file into one RGBA image per directory entry, in directory order; pixels under a
// set mask bit are fully transparent (alpha 0).
Result<std::vector<RgbaImage>> decode_ico(std::span<const std::uint8_t> file);

}  // namespace tolvenar
