// What the program makes of its command line, decided before any window or display: the help
// and the version are printed and end the program, anything else given is refused, and only
// an empty command line opens the window. Both presentations read the process's arguments
// and act on the answer; the texts and statuses are decided here, once.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace tolvenar {

// A refused command line ends with this status, as a usage error does for other programs.
constexpr int kUsageErrorStatus = 2;

enum class CommandLineOutcome {
  open_window,  // nothing was given: the program runs
  answer,       // --help or --version: `text` goes to the standard output, status 0
  refuse,       // an unknown option or an argument: `text`, one line, goes to the standard error
};

struct CommandLineAnswer {
  CommandLineOutcome outcome = CommandLineOutcome::open_window;
  std::string text;  // ends with a newline; empty for open_window
  int status = 0;
};

// `arguments` are those after the program's name, as the system handed them over (UTF-8 on
// Windows, bytes on Linux).
CommandLineAnswer answer_command_line(std::span<const std::string_view> arguments);

}  // namespace tolvenar
