/*
 * Points FLTK's three message hooks at the program's own output; the fatal one also ends the
 * process, as FLTK must not carry on after it.
 */
#include "toolkit_messages.h"

#include "say.h"

#include <FL/Fl.H>

#include <cstdarg>
#include <cstdlib>

namespace tolvenar::fltk {

namespace {

[[noreturn, gnu::format(printf, 1, 2)]] void report_and_end(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  say_args(format, args);
  va_end(args);
  std::exit(1);
}

}  // namespace

void route_toolkit_messages() {
  Fl::warning = say;
  Fl::error = say;
  Fl::fatal = report_and_end;
}

}  // namespace tolvenar::fltk
