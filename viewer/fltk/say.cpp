/*
 * Turns printf-style messages into single prefixed lines. say hands its argument list to say_args,
 * which builds the text in a string, flattens it and prints it through stdio; say_on formats into
 * a fixed stack buffer and writes straight to a descriptor.
 */
#include "say.h"

#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

namespace tolvenar::fltk {

namespace {

constexpr const char* kPrefix = "tolvenar: ";

}  // namespace

std::string flattened(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') {
      c = ' ';
    }
  }
  // With nothing but spaces the search returns npos, and npos + 1 wraps to 0, so the whole text is
  // erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

void say(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  say_args(format, args);
  va_end(args);
}

void say_args(const char* format, std::va_list args) {
  // Measuring uses up the list it reads, so it works on a copy and args is still unread for the
  // second pass.
  std::va_list measuring;
  va_copy(measuring, args);
  const int length = std::vsnprintf(nullptr, 0, format, measuring);
  va_end(measuring);
  std::string text(length > 0 ? static_cast<std::size_t>(length) : 0U, '\0');
  std::vsnprintf(text.data(), text.size() + 1, format, args);
  text = flattened(std::move(text));
  // One call for the whole line, so that another thread's words never land inside it.
  std::fprintf(stderr, "%s%s\n", kPrefix, text.c_str());
}

void say_on(int fd, const char* format, ...) {
  std::array<char, 512> line{};
  const std::size_t prefix = std::strlen(kPrefix);
  std::memcpy(line.data(), kPrefix, prefix);
  std::va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(line.data() + prefix, line.size() - prefix - 1, format, args);
  va_end(args);
  std::size_t end = prefix + (length > 0 ? static_cast<std::size_t>(length) : 0U);
  // vsnprintf returns the uncut length: 600 characters give 610, held to 510, where the newline
  // replaces the terminator.
  end = end < line.size() - 2 ? end : line.size() - 2;
  line[end] = '\n';
  const ssize_t written = write(fd, line.data(), end + 1);
  static_cast<void>(written);  // nowhere left to say that it failed
}

}  // namespace tolvenar::fltk
