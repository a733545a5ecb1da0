// Laying a caption out in lines, for presentations that draw text themselves. Portable: the
// toolkit supplies only the width of a run of text in its font.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvenar {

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
