#include "runtime/units.h"

#include <cmath>

namespace tolvenar {

int twips_to_pixels(float twips, int dots_per_inch) {
  if (std::isnan(twips)) {
    return -kFarOffScreenPixels;
  }
  const double pixels = static_cast<double>(twips) * dots_per_inch / kTwipsPerInch;
  if (pixels >= kFarOffScreenPixels) {
    return kFarOffScreenPixels;
  }
  if (pixels <= -kFarOffScreenPixels) {
    return -kFarOffScreenPixels;
  }
  return static_cast<int>(std::lround(pixels));
}

PixelRect twips_to_pixels(const TwipsRect& rect, int dots_per_inch) {
  return {twips_to_pixels(rect.left, dots_per_inch), twips_to_pixels(rect.top, dots_per_inch),
          twips_to_pixels(rect.width, dots_per_inch), twips_to_pixels(rect.height, dots_per_inch)};
}

}  // namespace tolvenar
