// Where the bench's programs put things in their 96-dpi window, which they all take from the
// viewer's description: one set of numbers, so that the programs compared cannot drift apart.
#pragma once

#include "form1_description.h"
#include "handlers/form1_handlers.h"
#include "runtime/description.h"
#include "runtime/units.h"

#include <string_view>

namespace bench {

inline constexpr int kDotsPerInch = 96;

// Whole twips to the nearest pixel at the bench's dpi; every place here is positive.
constexpr int pixels(int twips) {
  constexpr int kTwipsPerInch = static_cast<int>(tolvenar::kTwipsPerInch);
  return (twips * kDotsPerInch + kTwipsPerInch / 2) / kTwipsPerInch;
}

using Rect = tolvenar::PixelRect;
constexpr int centre_x(const Rect& r) { return r.x + r.width / 2; }
constexpr int centre_y(const Rect& r) { return r.y + r.height / 2; }

constexpr const tolvenar::ElementRecord& form1_element(std::string_view name) {
  for (const tolvenar::ElementRecord& record : tolvenar::kForm1.elements) {
    if (record.name == name) {
      return record;
    }
  }
  return tolvenar::kForm1.elements.front();  // not reached for the names below
}

constexpr Rect place_of(std::string_view name) {
  const tolvenar::ElementRecord& record = form1_element(name);
  return {pixels(record.left_twips), pixels(record.top_twips), pixels(record.width_twips),
          pixels(record.height_twips)};
}

inline constexpr int kWindowWidth = pixels(tolvenar::kForm1.form.client_width_twips);
inline constexpr int kWindowHeight = pixels(tolvenar::kForm1.form.client_height_twips);
// DOWN and UP move the chart by this many pixels: the viewer's step at this dpi, to the
// nearest pixel.
inline constexpr int kStep = pixels(static_cast<int>(tolvenar::kChartStepTwips));
// The chart's frame, one pixel wide, with the chart inside it.
inline constexpr Rect kChartFrame = place_of("Image1");

// The buttons' places, with their captions. The toolkits take a caption as a C string: it is
// written here, and checked against the description.
struct ButtonPlace {
  Rect rect{};
  const char* caption = nullptr;
};
inline constexpr ButtonPlace kUp{place_of("Command1"), "UP"};
inline constexpr ButtonPlace kNfo{place_of("Command3"), "NFO"};
inline constexpr ButtonPlace kDown{place_of("Command2"), "DOWN"};
static_assert(std::string_view(kUp.caption) == form1_element("Command1").caption);
static_assert(std::string_view(kNfo.caption) == form1_element("Command3").caption);
static_assert(std::string_view(kDown.caption) == form1_element("Command2").caption);

}  // namespace bench
