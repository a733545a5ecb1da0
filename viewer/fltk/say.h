// The program's own words: each one line on stderr, "tolvenar: " and the text.
#pragma once

#include <cstdarg>
#include <string>

namespace tolvenar::fltk {

// `text` as one line: each line break in it (FLTK's texts and Xlib's may hold one or end in
// one) a space, and no space left at its end.
std::string flattened(std::string text);

// Says printf's text of `format` on stderr, flattened to one line.
[[gnu::format(printf, 1, 2)]] void say(const char* format, ...);
[[gnu::format(printf, 1, 0)]] void say_args(const char* format, std::va_list args);

// Says printf's text of `format` at once on the descriptor `fd` without stdio: for last words
// said where stderr's stream is set aside or the program ends with _exit, so that nothing
// waits in a buffer. The text is the program's own, written as one line already, and is not
// flattened; lines longer than a few hundred bytes are cut.
[[gnu::format(printf, 2, 3)]] void say_on(int fd, const char* format, ...);

}  // namespace tolvenar::fltk
