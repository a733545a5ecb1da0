#include "decoders.h"

// Placeholder until the decoders land.
namespace tolvenar {
DecodeResult<RgbaImage> decode_bmp(std::span<const std::uint8_t>) {
  return DecodeResult<RgbaImage>::failure("not implemented");
}
DecodeResult<std::vector<RgbaImage>> decode_ico(std::span<const std::uint8_t>) {
  return DecodeResult<std::vector<RgbaImage>>::failure("not implemented");
}
}  // namespace tolvenar
