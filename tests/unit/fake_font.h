// A made-up font for laying the surface out without a display: its widths and metrics follow
// its size.
#pragma once

#include "runtime/form.h"
#include "runtime/surface_layout.h"

#include <string_view>
#include <variant>

namespace tolvenar::testing {

// Half the font size per byte; ascent four fifths of the size, descent a quarter.
inline FontMetrics fake_font(int font_pixels) {
  return {.ascent_pixels = font_pixels * 4 / 5,
          .descent_pixels = font_pixels / 4,
          .width_pixels = [font_pixels](std::string_view text) {
            return static_cast<int>(text.size()) * font_pixels / 2;
          }};
}

// Each label in the fake font of its size at the form's dpi, whatever that is now.
inline SurfaceLayout fake_layout(const Form& form) {
  return SurfaceLayout(form, [&form](const Element& label) {
    return fake_font(label_font_pixels(std::get<LabelAppearance>(label.record().appearance),
                                       form.dots_per_inch()));
  });
}

}  // namespace tolvenar::testing
