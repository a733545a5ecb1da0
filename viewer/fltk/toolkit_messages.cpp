#include "toolkit_messages.h"

#include "say.h"

#include <FL/Fl.H>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace tolvenar::fltk {

namespace {

// FLTK's texts may end in a line break or hold one; ours are one line each.
void print_line(const char* format, std::va_list args) {
  std::va_list measuring;
  va_copy(measuring, args);
  const int length = std::vsnprintf(nullptr, 0, format, measuring);
  va_end(measuring);
  std::string text(length > 0 ? static_cast<std::size_t>(length) : 0U, '\0');
  std::vsnprintf(text.data(), text.size() + 1, format, args);
  for (char& c : text) {
    if (c == '\n' || c == '\r') {
      c = ' ';
    }
  }
  text.erase(text.find_last_not_of(' ') + 1);
  say("%s", text.c_str());
}

[[gnu::format(printf, 1, 2)]] void report(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  print_line(format, args);
  va_end(args);
}

[[noreturn, gnu::format(printf, 1, 2)]] void report_and_end(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  print_line(format, args);
  va_end(args);
  std::exit(1);
}

}  // namespace

void route_toolkit_messages() {
  Fl::warning = report;
  Fl::error = report;
  Fl::fatal = report_and_end;
}

}  // namespace tolvenar::fltk
