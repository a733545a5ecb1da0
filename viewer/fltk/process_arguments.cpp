#include "process_arguments.h"

#include "runtime/command_line.h"
#include "say.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

namespace tolvenar::fltk {

namespace {

// The C library calls the functions of .init_array with main's own arguments, before main:
// so the run time reads the command line without the program's entry handing it over.
std::span<char*> g_arguments;

void keep_arguments(int argc, char** argv, char** /*envp*/) {
  if (argc > 1 && argv != nullptr) {
    g_arguments = std::span<char*>(argv + 1, static_cast<std::size_t>(argc - 1));
  }
}

[[gnu::used, gnu::section(".init_array")]] void (*const kKeepArguments)(int, char**,
                                                                        char**) = keep_arguments;

}  // namespace

void take_command_line() {
  const std::vector<std::string_view> arguments(g_arguments.begin(), g_arguments.end());
  const CommandLineAnswer answer = tolvenar::answer_command_line(arguments);
  switch (answer.outcome) {
    case CommandLineOutcome::open_window:
      return;
    case CommandLineOutcome::answer:
      // What was asked for must arrive whole: a full disk or a closed pipe is said.
      if (std::fputs(answer.text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
        say("cannot write to the standard output: %s", std::strerror(errno));
        std::exit(EXIT_FAILURE);
      }
      break;
    case CommandLineOutcome::refuse:
      std::fputs(answer.text.c_str(), stderr);
      break;
  }
  std::exit(answer.status);
}

}  // namespace tolvenar::fltk
