// A label's text as a screen reader meets it: counted in characters, cut into words,
// sentences and lines, each character in the rectangle the surface draws it in. It knows no
// toolkit; the presentations answer the platform's text interface from it.
#pragma once

#include "runtime/description.h"
#include "runtime/surface_layout.h"
#include "runtime/units.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace tolvenar {

// How a label's text is cut up for a reader, as ATK and AT-SPI number the kinds: from each
// kind's boundary to the next (a word with the spaces after it, a line as drawn with its
// break).
enum class TextBoundary {
  character,
  word_start,
  word_end,
  sentence_start,
  sentence_end,
  line_start,
  line_end
};
// The unit around an offset, boundaries not counted: a word alone, a line without its break.
enum class TextGranularity { character, word, sentence, line, paragraph };

struct TextRange {
  int start = 0;  // characters, [start, end)
  int end = 0;
  friend bool operator==(const TextRange&, const TextRange&) = default;
};

// A label's text as a reader meets it: counted in characters (not bytes), each line break
// one "\n", cut into lines where the label's layout cut it on the screen, each character in
// the rectangle it is drawn in. Every offset is answered: one outside the text gets an empty
// range, an empty rectangle or no character.
class AccessibleText {
 public:
  // `layout` is the label's own, as the surface draws it; its lines point into the caption.
  explicit AccessibleText(const LabelLayout& layout);

  int character_count() const { return static_cast<int>(characters_.size()); }
  const std::string& text() const { return text_; }
  // The characters in [start, end), clamped to the text; an end below 0 is the text's end.
  std::string slice(int start, int end) const;
  // The code point at `offset`; 0 outside the text.
  char32_t character(int offset) const;

  TextRange at(int offset, TextBoundary boundary) const;
  TextRange before(int offset, TextBoundary boundary) const;
  TextRange after(int offset, TextBoundary boundary) const;
  TextRange unit_at(int offset, TextGranularity granularity) const;

  // Client-area pixels. A character that is not drawn (a break, the spaces a wrap dropped)
  // is an empty rectangle at the end of the line before it; one outside the text is empty
  // at the origin.
  PixelRect character_rect(int offset) const;
  // The smallest rectangle around the characters of [start, end); empty when none is drawn.
  PixelRect range_rect(int start, int end) const;
  // The character drawn at `point`, -1 where there is none.
  int offset_at(PixelPoint point) const;
  // The ranges whose characters lie wholly inside `area`, one per drawn line.
  std::vector<TextRange> ranges_inside(const PixelRect& area) const;

  // The drawn lines, as character ranges without their breaks.
  const std::vector<TextRange>& lines() const { return lines_; }

 private:
  struct Character {
    std::size_t byte = 0;  // in text_
    std::size_t bytes = 0;
    PixelRect rect;
    bool drawn = false;
  };
  std::vector<int> boundaries(TextBoundary boundary) const;
  bool is_word(int offset) const;

  std::string text_;
  std::vector<Character> characters_;
  std::vector<TextRange> lines_;
};

// The run attributes of a label's text, one run for the whole of it, as names and values
// in the toolkits' usual words (weight, fg-color "r,g,b", justification, family, size).
std::vector<std::pair<std::string, std::string>> label_text_attributes(
    const LabelAppearance& label);

}  // namespace tolvenar
