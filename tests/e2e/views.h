// What the surface must show in each view, worked out from a model Form1 built from the same
// description, as the program builds its own: the end-to-end tests compare screenshots
// against it.
#pragma once

#include "runtime/form.h"
#include "x_window.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

namespace tolvenar::testing {

inline Rgb rgb_at(const RgbaImage& image, int x, int y) { return image.rgb(x, y); }

inline void set_rgb(RgbaImage& image, int x, int y, Rgb colour) {
  auto* p = const_cast<std::uint8_t*>(image.pixel(x, y));
  p[0] = colour.r;
  p[1] = colour.g;
  p[2] = colour.b;
  p[3] = 255;
}

constexpr Rgb kFrameColour{0, 0, 0};
constexpr Rgb kPureRed{255, 0, 0};

inline bool inside(const PixelRect& r, int x, int y) {
  return x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height;
}

// The part of the client area left of the button column: everything the run time draws
// itself. The buttons are the toolkit's; their look is not ours to pin.
inline int surface_width(const Form& model) {
  int left = model.client_size().width;
  for (const Element* button : model.focus_chain()) {
    left = std::min(left, model.pixel_rect(*button).x);
  }
  return left;
}

// What the surface must show in the chart view: bare background, the black frame and the
// chart one pixel inside it, all clipped to the window.
inline RgbaImage chart_view(const Form& model, Rgb background) {
  const PixelSize client = model.client_size();
  RgbaImage expected{.width = surface_width(model), .height = client.height, .rgba = {}};
  expected.rgba.resize(static_cast<std::size_t>(expected.width) * expected.height * 4U);
  const Element& image = model.element("Image1");
  const PixelRect frame = model.pixel_rect(image);
  for (int y = 0; y < expected.height; ++y) {
    for (int x = 0; x < expected.width; ++x) {
      Rgb colour = background;
      if (image.visible() && inside(frame, x, y)) {
        const bool on_border = x == frame.x || y == frame.y || x == frame.x + frame.width - 1 ||
                               y == frame.y + frame.height - 1;
        colour =
            on_border ? kFrameColour : rgb_at(model.picture(), x - frame.x - 1, y - frame.y - 1);
      }
      set_rgb(expected, x, y, colour);
    }
  }
  return expected;
}

// Red glyphs drawn over the background: pure red, or a blend of red and the background.
inline bool red_ink(Rgb pixel, Rgb background) {
  return pixel.r >= background.r && pixel.g <= background.g && pixel.b <= background.b &&
         pixel.r >= pixel.g && std::abs(pixel.g - pixel.b) <= 8;
}

// The info view: nothing but background outside the label's rectangle, only red ink on
// background inside it, and a good deal of pure red. Empty when it holds.
inline std::string check_info_view(const RgbaImage& surface, const Form& model, Rgb background) {
  const PixelRect label = model.pixel_rect(model.element("Label1"));
  int pure_red = 0;
  for (int y = 0; y < surface.height; ++y) {
    for (int x = 0; x < surface.width; ++x) {
      const Rgb pixel = rgb_at(surface, x, y);
      const bool ok = inside(label, x, y) ? pixel == background || red_ink(pixel, background)
                                          : pixel == background;
      if (!ok) {
        std::ostringstream where;
        where << "unexpected pixel at (" << x << ", " << y << ")";
        return where.str();
      }
      pure_red += pixel == kPureRed ? 1 : 0;
    }
  }
  // Seven lines of bold text; a few hundred pixels of full red at the least.
  if (pure_red < 300) {
    std::ostringstream count;
    count << "only " << pure_red << " pure red pixels";
    return count.str();
  }
  return {};
}

}  // namespace tolvenar::testing
