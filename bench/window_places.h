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

// Twips to the nearest pixel at the bench's dpi; every place here is positive.
constexpr int pixels(float twips) {
  return static_cast<int>(twips * kDotsPerInch / tolvenar::kTwipsPerInch + 0.5F);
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
  return {pixels(static_cast<float>(record.left_twips)),
          pixels(static_cast<float>(record.top_twips)),
          pixels(static_cast<float>(record.width_twips)),
          pixels(static_cast<float>(record.height_twips))};
}

inline constexpr int kWindowWidth =
    pixels(static_cast<float>(tolvenar::kForm1.form.client_width_twips));
inline constexpr int kWindowHeight =
    pixels(static_cast<float>(tolvenar::kForm1.form.client_height_twips));
// DOWN and UP move the chart by this many pixels: the viewer's step at this dpi, to the
// nearest pixel.
inline constexpr int kStep = pixels(tolvenar::kChartStepTwips);
// The chart's frame, one pixel wide, with the chart inside it.
inline constexpr Rect kChartFrame = place_of("Image1");

// The buttons' places, with their captions.
struct ButtonPlace {
  Rect rect;
  const char* caption;  // the description's literal, so ended by a NUL as the toolkits want
};
constexpr ButtonPlace button_place(std::string_view name) {
  return {place_of(name), form1_element(name).caption.data()};
}
inline constexpr ButtonPlace kUp = button_place("Command1");
inline constexpr ButtonPlace kNfo = button_place("Command3");
inline constexpr ButtonPlace kDown = button_place("Command2");

}  // namespace bench
