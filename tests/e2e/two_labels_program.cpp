// The run time with a window of two labels in one face at two sizes, red above and blue
// below, and a button to hold the focus: each label must be drawn, and laid out, in a font
// of its own.
#include "form1_project.h"
#include "runtime/description.h"
#include "runtime/runtime.h"

#include <array>

namespace {

using tolvenar::LabelAppearance;

constexpr LabelAppearance label_in(tolvenar::Colour colour, float points) {
  return {.text_colour = colour,
          .alignment = tolvenar::Alignment::left,
          .transparent_background = true,
          .border = tolvenar::BorderStyle::none,
          .word_wrap = false,
          .font = {.face = "Liberation Sans",
                   .size_points = points,
                   .weight = 400,
                   .italic = false,
                   .underline = false,
                   .strikethrough = false,
                   .character_set = 0}};
}

constexpr std::array kElements{
    tolvenar::ElementRecord{"Command1", "OK", 5400, 150, 450, 450, true, 0,
                            tolvenar::ButtonAppearance{}, "", ""},
    tolvenar::ElementRecord{"Label1", "HHHH", 150, 150, 4500, 900, true, 1,
                            label_in(0x0000FF, 8.0F), "", ""},
    tolvenar::ElementRecord{"Label2", "HHHH", 150, 1350, 4500, 900, true, 2,
                            label_in(0xFF0000, 24.0F), "", ""},
};

constexpr tolvenar::FormDescription kTwoLabels{.form = {.name = "Form1",
                                                        .caption = "Tolvenar",
                                                        .client_width_twips = 6000,
                                                        .client_height_twips = 2700},
                                               .elements = kElements};
static_assert(tolvenar::check_description(kTwoLabels).empty());

}  // namespace

int main() {
  static const tolvenar::Project project = [] {
    tolvenar::Project two = tolvenar::form1_project();
    two.form = &kTwoLabels;
    two.bindings = {};
    return two;
  }();
  tolvenar::RuntimeMain(project);
}
