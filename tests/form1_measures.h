// Form1 as a person measures it on the screen at each tested dpi, and its credits as a
// screen reader reads them: typed once, so that the layout, the accessible trees and the
// screen the tests check all answer to the same figures.
#pragma once

#include "form1_description.h"
#include "runtime/units.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tolvenar::testing {

// Client pixels at start. The chart's frame runs past the bottom edge at every dpi.
struct Form1Measures {
  int dpi = 0;
  PixelSize client;
  PixelRect up;       // Command1
  PixelRect down;     // Command2
  PixelRect nfo;      // Command3
  PixelRect credits;  // Label1
  PixelRect frame;    // Image1: the picture's size and a pixel of border round it
  PixelRect picture;  // the chart, one pixel inside the frame
};

// At 96 dpi every value is a whole number of pixels; at 120 dpi the quarters round down and
// the client height's three quarters up; at 144 dpi the halves round up; at 192 dpi every
// value is whole again.
inline constexpr std::array kForm1Measures = {
    Form1Measures{.dpi = 96,
                  .client = {689, 391},
                  .up = {664, 8, 17, 137},
                  .down = {664, 248, 17, 137},
                  .nfo = {664, 152, 17, 89},
                  .credits = {16, 96, 617, 177},
                  .frame = {8, 8, 646, 713},
                  .picture = {9, 9, 644, 711}},
    Form1Measures{.dpi = 120,
                  .client = {861, 489},
                  .up = {830, 10, 21, 171},
                  .down = {830, 310, 21, 171},
                  .nfo = {830, 190, 21, 111},
                  .credits = {20, 120, 771, 221},
                  .frame = {10, 10, 646, 713},
                  .picture = {11, 11, 644, 711}},
    Form1Measures{.dpi = 144,
                  .client = {1034, 587},
                  .up = {996, 12, 26, 206},
                  .down = {996, 372, 26, 206},
                  .nfo = {996, 228, 26, 134},
                  .credits = {24, 144, 926, 266},
                  .frame = {12, 12, 646, 713},
                  .picture = {13, 13, 644, 711}},
    Form1Measures{.dpi = 192,
                  .client = {1378, 782},
                  .up = {1328, 16, 34, 274},
                  .down = {1328, 496, 34, 274},
                  .nfo = {1328, 304, 34, 178},
                  .credits = {32, 192, 1234, 354},
                  .frame = {16, 16, 646, 713},
                  .picture = {17, 17, 644, 711}},
};

inline const Form1Measures& form1_measures(int dpi) {
  const auto* found = std::find_if(kForm1Measures.begin(), kForm1Measures.end(),
                                   [&](const Form1Measures& m) { return m.dpi == dpi; });
  if (found == kForm1Measures.end()) {
    throw std::invalid_argument("no measures at " + std::to_string(dpi) + " dpi");
  }
  return *found;
}

// The credits as a screen reader reads them: the description's text with each line break
// (CR LF, CR or LF) one "\n", worked out as the program is built, so that the wording lives
// in the description alone.
constexpr std::size_t read_size(std::string_view text) {
  std::size_t size = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' || i + 1 == text.size() || text[i + 1] != '\n') {
      ++size;
    }
  }
  return size;
}
inline constexpr auto kCreditsReadCharacters = [] {
  std::array<char, read_size(kInfoText)> read{};
  std::size_t at = 0;
  for (std::size_t i = 0; i < kInfoText.size(); ++i) {
    if (kInfoText[i] == '\r') {
      read[at++] = '\n';
      i += i + 1 < kInfoText.size() && kInfoText[i + 1] == '\n' ? 1 : 0;
    } else {
      read[at++] = kInfoText[i];
    }
  }
  return read;
}();
inline constexpr std::string_view kCreditsRead(kCreditsReadCharacters.data(),
                                               kCreditsReadCharacters.size());

}  // namespace tolvenar::testing
