// Twips, points, pixels and the conversions between them.
#pragma once

#include <cstdint>

namespace tolvenar {

// 1/1440 inch. Positions and sizes are single precision, as the handlers see them.
constexpr float kTwipsPerInch = 1440.0F;
constexpr float kPointsPerInch = 72.0F;

// The screen resolutions the window is laid out at; a value outside them is a broken
// setting, not a screen, and is never taken, at start or later.
constexpr double kMinDotsPerInch = 24;
constexpr double kMaxDotsPerInch = 960;
bool supported_dots_per_inch(double dots_per_inch);

struct PixelSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

struct PixelPoint {
  int x = 0;
  int y = 0;
  friend bool operator==(const PixelPoint&, const PixelPoint&) = default;
};

struct PixelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

struct TwipsRect {
  float left = 0;
  float top = 0;
  float width = 0;
  float height = 0;
};

// Any value beyond this many pixels lies far off every screen; clamping there keeps the
// rectangle arithmetic of the presentations free of overflow.
constexpr int kFarOffScreenPixels = 1 << 24;

// Rounds twips * dpi / 1440 to the nearest pixel, halves away from zero, computed in double
// so that every whole number of twips converts the same on every platform. Non-finite and
// huge values (a top set to infinity, say) clamp to +/-kFarOffScreenPixels; NaN goes above
// the screen, where nothing is drawn.
int twips_to_pixels(float twips, int dots_per_inch);

// Each of the four values converted on its own.
PixelRect twips_to_pixels(const TwipsRect& rect, int dots_per_inch);

// A font size: points * dpi / 72 to the nearest whole pixel, halves away from zero, in the
// same precision as twips.
int points_to_pixels(float points, int dots_per_inch);

// The part of `a` inside `b`; empty (all zero) when they do not meet.
PixelRect intersect(const PixelRect& a, const PixelRect& b);
inline bool empty(const PixelRect& r) { return r.width <= 0 || r.height <= 0; }
// Whether `point` lies in `rect`: its left and top edges in, its right and bottom out. In 64
// bits, as a client may ask about any rectangle, up to the ends of an int.
inline bool contains(const PixelRect& rect, PixelPoint point) {
  return point.x >= rect.x && std::int64_t{point.x} < std::int64_t{rect.x} + rect.width &&
         point.y >= rect.y && std::int64_t{point.y} < std::int64_t{rect.y} + rect.height;
}

}  // namespace tolvenar
