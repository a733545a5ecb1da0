// The face a label is drawn in, found through fontconfig.
#pragma once

#include "runtime/description.h"

#include <string>

namespace tolvenar::fltk {

// The described face when the system has a font of that family; otherwise the sans-serif
// font fontconfig prefers at the described weight and slant. Returns the family name.
std::string label_family(const FontSpec& font);

// The family as FLTK's Xft backend names a font: a style letter, then the family
// (' ' regular, 'B' bold, 'I' italic, 'P' bold italic).
std::string fltk_font_name(const std::string& family, const FontSpec& font);

// The described size in points as whole pixels at `dots_per_inch`.
int font_pixels(const FontSpec& font, int dots_per_inch);

}  // namespace tolvenar::fltk
