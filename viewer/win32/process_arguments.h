// The command line, answered before anything else of the start: --help and --version are
// printed, a refused command line is said, and both end the program there.
#pragma once

#include <string>

namespace tolvenar::win32 {

// Returns only when the command line is empty: the window is to open. The texts go to the
// standard output or error the program was started with, or to the console of the program
// that started it; a start with neither (from the desktop) shows them in a message box
// titled `title`.
void take_command_line(const std::wstring& title);

}  // namespace tolvenar::win32
