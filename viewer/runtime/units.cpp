/*
 * Converts twips and points to whole pixels through one clamping helper, and intersects pixel
 * rectangles in plain int arithmetic, which cannot overflow on values clamped that way.
 */
#include "runtime/units.h"

#include <algorithm>
#include <cmath>

namespace tolvenar {

namespace {

int clamped_pixels(float value, int dots_per_inch, float units_per_inch) {
  // NaN fails both range comparisons below and would reach lround, so it is caught first.
  if (std::isnan(value)) {
    return -kFarOffScreenPixels;
  }
  const double pixels = static_cast<double>(value) * dots_per_inch / units_per_inch;
  // The limits are tested before rounding, so infinities never reach the conversion to int. In
  // range, 100 twips at 96 dpi is 6.67 and gives 7.
  if (pixels >= kFarOffScreenPixels) {
    return kFarOffScreenPixels;
  }
  if (pixels <= -kFarOffScreenPixels) {
    return -kFarOffScreenPixels;
  }
  return static_cast<int>(std::lround(pixels));
}

}  // namespace

bool supported_dots_per_inch(double dots_per_inch) {
  return std::isfinite(dots_per_inch) && dots_per_inch >= kMinDotsPerInch &&
         dots_per_inch <= kMaxDotsPerInch;
}

int twips_to_pixels(float twips, int dots_per_inch) {
  return clamped_pixels(twips, dots_per_inch, kTwipsPerInch);
}

int points_to_pixels(float points, int dots_per_inch) {
  return clamped_pixels(points, dots_per_inch, kPointsPerInch);
}

PixelRect twips_to_pixels(const TwipsRect& rect, int dots_per_inch) {
  return {twips_to_pixels(rect.left, dots_per_inch), twips_to_pixels(rect.top, dots_per_inch),
          twips_to_pixels(rect.width, dots_per_inch), twips_to_pixels(rect.height, dots_per_inch)};
}

PixelRect intersect(const PixelRect& a, const PixelRect& b) {
  const int left = std::max(a.x, b.x);
  const int top = std::max(a.y, b.y);
  const int right = std::min(a.x + a.width, b.x + b.width);
  const int bottom = std::min(a.y + a.height, b.y + b.height);
  // Rectangles that only touch do not meet: a right edge of 10 against a left edge of 10 is empty.
  if (right <= left || bottom <= top) {
    return {};
  }
  return {left, top, right - left, bottom - top};
}

}  // namespace tolvenar
