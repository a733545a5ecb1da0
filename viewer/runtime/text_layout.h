// Laying a caption out in lines, for presentations that draw text themselves. Portable: the
// toolkit supplies only the width of a run of text in its font.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvenar {

// Index just past the UTF-8 character that starts at `at`, `at` < text.size().
std::size_t next_character(std::string_view text, std::size_t at);

// The bytes of the line break that starts at `at`: 2 for CR LF, 1 for a lone CR or LF, 0 where
// none starts.
std::size_t line_break_bytes(std::string_view text, std::size_t at);

// `text` with each line break as one "\n", whichever of CR LF, CR or LF it uses.
std::string with_plain_line_breaks(std::string_view text);

// Width in pixels of `text` drawn on one line in the font being laid out.
using TextMeasure = std::function<int(std::string_view text)>;

// The lines a word-wrapping label shows: every CR LF pair starts a new line (so does a lone
// CR or LF); inside a paragraph a line breaks at the last space that keeps it within
// `width_pixels`, and the spaces at a break are dropped. A word wider than the width on its
// own is broken between characters. The views point into `text`.
std::vector<std::string_view> wrap_text(std::string_view text, int width_pixels,
                                        const TextMeasure& measure);

// A caption with one character per line ("UP" -> "U\nP"), for buttons too narrow for it
// written across. UTF-8 sequences stay whole.
std::string stack_letters(std::string_view caption);

}  // namespace tolvenar
