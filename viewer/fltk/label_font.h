// The face a label is drawn in, found through fontconfig.
#pragma once

#include "runtime/description.h"

#include <string>

namespace tolvenar::fltk {

// The described face when the system has a font of that family; otherwise a face with its
// metrics, if installed; otherwise the sans-serif font fontconfig prefers at the described
// weight and slant. Returns the family name.
std::string label_family(const FontSpec& font);

// The family as FLTK's Xft backend names a font: a style letter, then the family
// (' ' regular, 'B' bold, 'I' italic, 'P' bold italic).
std::string fltk_font_name(const std::string& family, const FontSpec& font);

}  // namespace tolvenar::fltk
