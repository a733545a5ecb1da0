// The one window of the program, as data. Positions and sizes are twips from the top-left
// corner of the client area; the run time converts them at the screen's dots per inch.
#pragma once

#include "runtime/description.h"

#include <array>

namespace tolvenar {

// The info text: title, source credit, author credit, contact, separated by empty lines.
inline constexpr std::string_view kInfoText =
    "Port Halvern - tolvenar\r\n"
    "\r\n"
    "This chart was created by the web site maps.example.org and I just publish it for all.\r\n"
    "\r\n"
    "Program by Kellan Software -=Mira Kellan alias Tolvo=-\r\n"
    "\r\n"
    "mira.kellan@example.org or tolvo@example.com";

inline constexpr LabelAppearance kLabel1Appearance{
    .text_colour = 0x000000FF,  // pure red
    .alignment = Alignment::centre,
    .transparent_background = true,
    .border = BorderStyle::none,
    .word_wrap = true,
    .font = {.face = "MS Sans Serif",
             .size_points = 13.5F,
             .weight = 700,
             .italic = false,
             .underline = false,
             .strikethrough = false,
             .character_set = 178},
};

inline constexpr ImageAppearance kImage1Appearance{.border = BorderStyle::fixed_single};

// What the chart shows a sighted person at once, for a reader.
inline constexpr std::string_view kImage1Description =
    "A legend of five kinds of shop by colour: body shop dark green, car lot teal, "
    "car specialties shop olive, graphics shop maroon, performance shop blue. "
    "A credit in the top right corner, an address along the right edge.";

// clang-format off
inline constexpr std::array kForm1Elements{
//  name        caption    left  top   width height visible focus         appearance (the kind)  accessible name and description
    ElementRecord{"Command3", "NFO",     9960, 2280,  255, 1335, true,  2,            ButtonAppearance{}, "", ""},
    ElementRecord{"Command2", "DOWN",    9960, 3720,  255, 2055, true,  1,            ButtonAppearance{}, "", ""},
    ElementRecord{"Command1", "UP",      9960,  120,  255, 2055, true,  0,            ButtonAppearance{}, "", ""},
    ElementRecord{"Label1",   kInfoText,  240, 1440, 9255, 2655, false, 3,            kLabel1Appearance,  "", ""},
    ElementRecord{"Image1",   "",         120,  120, 9690, 10695, true, std::nullopt, kImage1Appearance,  "Road chart of Port Halvern", kImage1Description},
};
// clang-format on

inline constexpr FormDescription kForm1{
    .form = {.name = "Form1",
             .caption = "Tolvenar",
             .client_width_twips = 10335,
             .client_height_twips = 5865,
             .border = BorderStyle::fixed_single,
             .control_box = true,
             .minimise_box = true,
             .maximise_box = false},
    .elements = kForm1Elements,
};
static_assert(description_kept<description_fault(kForm1).rule, description_fault(kForm1).element>(),
              "Form1's description breaks a rule");

}  // namespace tolvenar
