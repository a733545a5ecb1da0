// The face a label is drawn in, found through fontconfig.
#pragma once

#include "runtime/description.h"

#include <FL/Enumerations.H>

#include <string>

namespace tolvenar::fltk {

// The described face when the system has a font of that family; otherwise a face with its
// metrics, if installed; otherwise the sans-serif font fontconfig prefers at the described
// weight and slant. Returns the family name.
std::string label_family(const FontSpec& font);

// The family as FLTK's Xft backend names a font: a style letter, then the family
// (' ' regular, 'B' bold, 'I' italic, 'P' bold italic).
std::string fltk_font_name(const std::string& family, const FontSpec& font);

// A label's font in one of FLTK's font slots. Its face is looked up only when the label is
// first measured or drawn: the label is hidden at start, and the lookup would hold up the
// first frame. FLTK keeps a pointer to the face's name from then on, and compares it with the
// next name set in the slot: the font lives as long as its window, and a new dpi changes its
// size, never the font.
class LabelFont {
 public:
  LabelFont(Fl_Font slot, const FontSpec& font, int pixels);
  LabelFont(const LabelFont&) = delete;
  LabelFont& operator=(const LabelFont&) = delete;

  // Makes it FLTK's current font, looking its face up the first time.
  void select();

  // The same face at another size: the label's at a new dpi.
  void set_pixels(int pixels) { pixels_ = pixels; }

 private:
  Fl_Font slot_;
  FontSpec font_;
  int pixels_;
  std::string fltk_name_;  // empty until the face is looked up
};

}  // namespace tolvenar::fltk
