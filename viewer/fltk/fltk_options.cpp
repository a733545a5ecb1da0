#include "fltk_options.h"

#include <FL/Fl.H>

#include <iterator>

namespace tolvenar::fltk {

namespace {

// FLTK 1.3 reads its options on the first Fl::option() call from a system and a user
// preference file, and opening their "options" group marks both as changed, so it writes
// both back every time: /etc/fltk/fltk.org/fltk.prefs (which root may write) and
// ~/.fltk/fltk.org/fltk.prefs (/etc again without HOME). The setter Fl::option(opt, on)
// reads the files first, HOME only chooses one of the two paths, and a file of our own would
// have to be written first; so the program sets the options and the "already read" flag
// itself, and FLTK never opens a preference file. The values are FLTK's defaults on a system
// without preference files, so focus drawing, keyboard navigation and tooltips behave as
// they always have; like the rest of the program they follow no setting on disk.
struct OptionValue {
  Fl::Fl_Option option;
  unsigned char value;
};
constexpr OptionValue kOptionValues[] = {
    {Fl::OPTION_ARROW_FOCUS, 0},    // arrow keys stay inside text fields
    {Fl::OPTION_VISIBLE_FOCUS, 1},  // the focus box, and keyboard navigation with it
    {Fl::OPTION_DND_TEXT, 1},       // text can be dragged out of text fields
    {Fl::OPTION_SHOW_TOOLTIPS, 1},  // tooltips show
    {Fl::OPTION_FNFC_USES_GTK, 1},  // the native file chooser may be GTK's
};
static_assert(std::size(kOptionValues) == Fl::OPTION_LAST, "an option of this FLTK has no value");

// Fl keeps the table and the flag private with no other way in; C++ lets an explicit
// instantiation name a private member, and the two friends below are defined by that one
// instantiation only.
using OptionTable = unsigned char[Fl::OPTION_LAST];

OptionTable& fltk_option_table();
unsigned char& fltk_options_read();

template <OptionTable* Options, unsigned char* Read>
struct FltkOptionStorage {
  friend OptionTable& fltk_option_table() { return *Options; }
  friend unsigned char& fltk_options_read() { return *Read; }
};

template struct FltkOptionStorage<&Fl::options_, &Fl::options_read_>;

}  // namespace

void settle_fltk_options() {
  OptionTable& table = fltk_option_table();
  for (const OptionValue& entry : kOptionValues) {
    table[entry.option] = entry.value;
  }
  fltk_options_read() = 1;
}

}  // namespace tolvenar::fltk
