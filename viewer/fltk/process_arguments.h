// The command line, answered before anything else of the start: --help and --version are
// printed, a refused command line is said, and both end the program there, without a display.
#pragma once

namespace tolvenar::fltk {

// Returns only when the command line is empty: the window is to open.
void take_command_line();

}  // namespace tolvenar::fltk
