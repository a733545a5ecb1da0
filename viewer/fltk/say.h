// The program's own words: each one line on stderr, "tolvenar: " and the text.
#pragma once

#include <cstdarg>

namespace tolvenar::fltk {

// Says printf's text of `format` as one line on stderr: a line break in it (FLTK's texts
// may hold one or end in one) becomes a space, and none is left at its end.
[[gnu::format(printf, 1, 2)]] void say(const char* format, ...);
[[gnu::format(printf, 1, 0)]] void say_args(const char* format, std::va_list args);

// The same, written at once on the descriptor `fd` without stdio: for last words said where
// stderr's stream is set aside or the program ends with _exit, so that nothing waits in a
// buffer. Lines longer than a few hundred bytes are cut.
[[gnu::format(printf, 2, 3)]] void say_on(int fd, const char* format, ...);

}  // namespace tolvenar::fltk
