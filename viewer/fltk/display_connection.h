// The program's one connection to the X display, and what it does when the server refuses a
// request or goes away.
#pragma once

#include <X11/Xlib.h>

namespace tolvenar::fltk {

// Opens the display named by DISPLAY. Before a byte goes to the server, the program takes over
// the handling of both kinds of X error for the rest of the run:
// - a request the server refuses about a window or drawable that is gone (another program's,
//   such as the check window a dead window manager left named on the root) is no fault of
//   ours and passes without a word; any other refusal is one line on stderr the first time
//   it comes (the same error for the same request is said once), a few such lines in all,
//   and the program goes on;
// - a lost connection, at any point from here on, ends the program at once with one line on
//   stderr and status 1: there is nothing left to show or to save.
// When the display cannot be opened, one line on stderr says which and why (the server's own
// reason when it refused the connection) and the program ends with status 1.
Display* open_display_or_exit();

}  // namespace tolvenar::fltk
