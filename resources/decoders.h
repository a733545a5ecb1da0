// Strict decoders for the two picture formats the program carries.
#pragma once

#include "image.h"

#include <cstdint>
#include <span>
#include <vector>

namespace tolvenar {

// A Windows BMP file (1, 4, 8 bit palette, 24 or 32 bit, uncompressed; bottom-up or
// top-down) into a top-down RGBA image, alpha 255.
DecodeResult<RgbaImage> decode_bmp(std::span<const std::uint8_t> file);

// An icon file into one RGBA image per directory entry, in directory order; pixels under a
// set mask bit are fully transparent (alpha 0).
DecodeResult<std::vector<RgbaImage>> decode_ico(std::span<const std::uint8_t> file);

}  // namespace tolvenar
