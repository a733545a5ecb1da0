// A Form1 for tests: the real window description with a blank picture of the chart's size,
// so that no decoder is involved.
#pragma once

#include "form1_description.h"
#include "runtime/form.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tolvenar::testing {

inline constexpr int kChartWidthPixels = 644;
inline constexpr int kChartHeightPixels = 711;

inline RgbaImage blank_picture(int width, int height) {
  return {width, height,
          std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4U, 0xFF)};
}

inline Form make_form1(int dots_per_inch = 96) {
  return Form(kForm1, dots_per_inch, blank_picture(kChartWidthPixels, kChartHeightPixels));
}

}  // namespace tolvenar::testing
