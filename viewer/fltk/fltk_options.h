// FLTK's global options, settled by the program itself instead of read from preference files.
#pragma once

namespace tolvenar::fltk {

// Must run before anything asks FLTK for an option: the first button that takes the focus
// or draws its focus box does.
void settle_fltk_options();

}  // namespace tolvenar::fltk
