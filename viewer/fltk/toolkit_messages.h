// FLTK's own messages in the program's form.
#pragma once

namespace tolvenar::fltk {

// From now on FLTK's warnings, errors and fatal errors are each one line on stderr,
// "tolvenar: " and the text, like the program's own. A fatal error (no fonts, a visual FLTK
// cannot draw on) comes while the program starts and ends it with status 1, as every other
// failure to start does.
void route_toolkit_messages();

}  // namespace tolvenar::fltk
