/*
 * Turns a label's caption and its computed layout into numbered characters, each with a place on
 * the screen, and answers questions about offsets, units and rectangles from them. The constructor
 * does the measuring once; the queries after it are const and read text_, characters_ and lines_.
 * Queries by boundary meet in boundaries(), which lists the positions where the text is cut: at()
 * picks the pair around an offset, and before() and after() step to a neighbour by calling at()
 * again. Offsets count characters, so slice() and character() translate them to bytes of text_
 * through characters_.
 */
#include "runtime/accessible_text.h"

#include "runtime/text_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvenar {

namespace {

bool is_space(char32_t c) { return c == ' ' || c == '\t' || c == '\n'; }

// Everything from U+0080 up counts as a letter, so "é" stays inside its word, but so do a no-break
// space and a curly quote.
bool is_alphanumeric(char32_t c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80;
}

PixelRect united(const PixelRect& a, const PixelRect& b) {
  // An empty side is ignored rather than joined: range_rect() starts from a blank rectangle at the
  // origin, which would otherwise stretch the result to 0,0.
  if (empty(a)) {
    return b;
  }
  if (empty(b)) {
    return a;
  }
  const int left = std::min(a.x, b.x);
  const int top = std::min(a.y, b.y);
  const int right = std::max(a.x + a.width, b.x + b.width);
  const int bottom = std::max(a.y + a.height, b.y + b.height);
  return {left, top, right - left, bottom - top};
}

// Whether all of `inner` lies within `outer`.
bool lies_within(const PixelRect& inner, const PixelRect& outer) {
  // The far edges are added in 64 bits because x + width can pass the int range: x 10 with width
  // 2147483647 would overflow.
  return inner.x >= outer.x && inner.y >= outer.y &&
         std::int64_t{inner.x} + inner.width <= std::int64_t{outer.x} + outer.width &&
         std::int64_t{inner.y} + inner.height <= std::int64_t{outer.y} + outer.height;
}

}  // namespace

AccessibleText::AccessibleText(const LabelLayout& layout) {
  const std::string_view caption = layout.element->record().caption;
  // The character each byte of the caption belongs to: a CR LF pair is one.
  std::vector<int> character_of_byte(caption.size() + 1, 0);
  // One pass builds text_, characters_ and the byte map. For "a\r\nb" the map becomes 0, 1, 1, 2,
  // 3 and text_ becomes "a\nb", so byte positions in the caption and in text_ drift apart after a
  // CR LF.
  for (std::size_t at = 0; at < caption.size();) {
    const std::size_t break_bytes = line_break_bytes(caption, at);
    const bool breaks = break_bytes > 0;
    const std::size_t bytes = breaks ? break_bytes : next_character(caption, at) - at;
    for (std::size_t i = at; i < at + bytes; ++i) {
      character_of_byte[i] = static_cast<int>(characters_.size());
    }
    // The record is pushed before text_ grows, so text_.size() is still the byte where this
    // character begins. A break counts one byte, as it is stored in text_, not the two a CR LF
    // takes in the caption.
    characters_.push_back({text_.size(), breaks ? 1 : bytes, {}, false});
    text_ += breaks ? std::string_view("\n") : caption.substr(at, bytes);
    at += bytes;
  }
  // The extra entry lets a line that ends at the caption's last byte look up its end offset.
  character_of_byte[caption.size()] = character_count();

  const FontMetrics& metrics = layout.metrics;
  // An empty line's place, kept as its line is read: the lines skipped below leave lines_
  // numbered apart from layout.lines.
  std::vector<std::pair<int, PixelRect>> empty_lines;
  for (const TextLine& line : layout.lines) {
    // A line's text is a view into the caption, so the distance between the two pointers is its
    // byte offset there.
    const auto first = static_cast<std::size_t>(line.text.data() - caption.data());
    if (line.text.data() < caption.data() || first + line.text.size() > caption.size()) {
      continue;  // not a part of this caption: nothing to place
    }
    const int start = character_of_byte[first];
    const int end = character_of_byte[first + line.text.size()];
    const int top = line.baseline_y - metrics.ascent_pixels;
    const int height = metrics.ascent_pixels + metrics.descent_pixels;
    int left = line.x;
    std::size_t byte = 0;
    for (int i = start; i < end; ++i) {
      byte += characters_[static_cast<std::size_t>(i)].bytes;
      // Each right edge comes from the width of the whole prefix, not from adding up single
      // characters, so rounding does not pile up along the line and each rectangle begins where
      // the one before it ends.
      const int right = line.x + metrics.width_pixels(line.text.substr(0, byte));
      characters_[static_cast<std::size_t>(i)].rect = {left, top, right - left, height};
      characters_[static_cast<std::size_t>(i)].drawn = true;
      left = right;
    }
    // In "a\n\nb" the middle line is the range 2 to 2, and its place goes to character 2, the
    // second break. An empty line at the very end of the text has no character to carry its place.
    if (start == end && start < character_count()) {
      empty_lines.emplace_back(start, PixelRect{line.x, top, 0, height});
    }
    lines_.push_back({start, end});
  }
  // What no line draws sits where the line before it ends.
  PixelRect line_end{};
  // Undrawn characters ahead of the first drawn one keep the blank rectangle at the origin, since
  // no line end is known yet.
  for (Character& c : characters_) {
    if (c.drawn) {
      line_end = {c.rect.x + c.rect.width, c.rect.y, 0, c.rect.height};
    } else {
      c.rect = line_end;
    }
  }
  // An empty line's place: its own, not the line before it.
  for (const auto& [offset, place] : empty_lines) {
    characters_[static_cast<std::size_t>(offset)].rect = place;
  }
}

std::string AccessibleText::slice(int start, int end) const {
  const int count = character_count();
  const int from = std::clamp(start, 0, count);
  const int to = end < 0 ? count : std::clamp(end, 0, count);
  if (to <= from) {
    return {};
  }
  const std::size_t first = characters_[static_cast<std::size_t>(from)].byte;
  // The end offset equals the count when the slice reaches the end, and no character record exists
  // there, so the byte end is taken from text_.
  const std::size_t last =
      to == count ? text_.size() : characters_[static_cast<std::size_t>(to)].byte;
  return text_.substr(first, last - first);
}

char32_t AccessibleText::character(int offset) const {
  if (offset < 0 || offset >= character_count()) {
    return 0;
  }
  const Character& c = characters_[static_cast<std::size_t>(offset)];
  const auto lead = static_cast<unsigned char>(text_[c.byte]);
  if (c.bytes == 1) {
    return lead;
  }
  // The shift leaves just the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three,
  // 0x07 for four. "é" is C3 A9: 3, then 3 * 64 + 0x29 = 233, which is U+00E9.
  char32_t code = lead & (0x7FU >> c.bytes);
  for (std::size_t i = 1; i < c.bytes; ++i) {
    code = (code << 6U) | (static_cast<unsigned char>(text_[c.byte + i]) & 0x3FU);
  }
  return code;
}

// A word is letters and digits, with a full stop or an apostrophe between two of them
// ("example.org", "don't") kept inside it.
bool AccessibleText::is_word(int offset) const {
  const char32_t c = character(offset);
  if (is_alphanumeric(c)) {
    return true;
  }
  // The neighbours may lie outside the text; character() gives 0 there, which is no letter, so a
  // full stop at either end stays out of the word.
  return (c == '.' || c == '\'') && is_alphanumeric(character(offset - 1)) &&
         is_alphanumeric(character(offset + 1));
}

// Every boundary of the kind inside the text, ascending, 0 and the end included.
std::vector<int> AccessibleText::boundaries(TextBoundary boundary) const {
  const int count = character_count();
  std::vector<int> found{0};
  // A sentence ends after a full stop, question or exclamation mark before a space or the
  // end, and where a line breaks; the next one starts at what follows the spaces and breaks.
  const auto terminal = [&](int i) {
    const char32_t c = character(i);
    return c == '.' || c == '!' || c == '?';
  };
  // In "Hi. Go" the sentence ends at 3, right after the full stop. Of several breaks in a row only
  // the first can end a sentence, as the later ones follow a space or break.
  const auto sentence_ends_at = [&](int i) {
    return (terminal(i - 1) && (i == count || is_space(character(i)))) ||
           (character(i) == '\n' && !is_space(character(i - 1)));
  };
  // Looks back over the whole run of spaces and breaks before i. In "Hi. Go" offset 4 starts a
  // sentence, because the run ends at a full stop; after "Hi Go" without one it would not, unless
  // the run holds a break.
  const auto sentence_starts_at = [&](int i) {
    if (is_space(character(i)) || !is_space(character(i - 1))) {
      return false;
    }
    int j = i;
    bool broke = false;
    while (j > 0 && is_space(character(j - 1))) {
      broke = broke || character(j - 1) == '\n';
      --j;
    }
    return broke || (j > 0 && terminal(j - 1));
  };
  // Starts at 1 so that i - 1 is a real character; 0 and the end are added whatever the text
  // holds.
  for (int i = 1; i < count; ++i) {
    bool here = false;
    switch (boundary) {
      case TextBoundary::character:
        here = true;
        break;
      case TextBoundary::word_start:
        here = is_word(i) && !is_word(i - 1);
        break;
      case TextBoundary::word_end:
        here = !is_word(i) && is_word(i - 1);
        break;
      case TextBoundary::sentence_start:
        here = sentence_starts_at(i);
        break;
      case TextBoundary::sentence_end:
        here = sentence_ends_at(i);
        break;
      case TextBoundary::line_start:
      case TextBoundary::line_end:
        break;
    }
    if (here) {
      found.push_back(i);
    }
  }
  if (boundary == TextBoundary::line_start || boundary == TextBoundary::line_end) {
    for (const TextRange& line : lines_) {
      found.push_back(boundary == TextBoundary::line_start ? line.start : line.end);
    }
  }
  found.push_back(count);
  // The first line's start repeats the 0 and the last line's end repeats the count. at() searches
  // by bisection and needs the list sorted, and a duplicate would be a unit of no length.
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

TextRange AccessibleText::at(int offset, TextBoundary boundary) const {
  const int count = character_count();
  if (offset < 0 || offset > count || count == 0) {
    const int clamped = std::clamp(offset, 0, count);
    return {clamped, clamped};
  }
  if (boundary == TextBoundary::character) {
    return {offset, std::min(offset + 1, count)};
  }
  // At the very end: the last unit, as a reader moving past the text expects.
  const int inside = std::min(offset, count - 1);
  const std::vector<int> all = boundaries(boundary);
  // The first boundary past the offset closes the unit and the one before it opens it. 0 is in the
  // list and not past the offset, so std::prev has something to point at. In "go on" the word
  // starts are 0, 3, 5, and offset 1 gives 0 to 3.
  const auto next = std::upper_bound(all.begin(), all.end(), inside);
  return {*std::prev(next), next == all.end() ? count : *next};
}

TextRange AccessibleText::before(int offset, TextBoundary boundary) const {
  const TextRange here = at(offset, boundary);
  if (here.start <= 0 || offset < 0 || offset > character_count()) {
    return {0, 0};
  }
  return at(here.start - 1, boundary);
}

TextRange AccessibleText::after(int offset, TextBoundary boundary) const {
  const int count = character_count();
  const TextRange here = at(offset, boundary);
  // Without this stop, stepping on from the last unit would return it again, because at() answers
  // the end offset with the last unit.
  if (here.end >= count || offset < 0 || offset > count) {
    return {count, count};
  }
  return at(here.end, boundary);
}

TextRange AccessibleText::unit_at(int offset, TextGranularity granularity) const {
  const int count = character_count();
  if (offset < 0 || offset > count) {
    const int clamped = std::clamp(offset, 0, count);
    return {clamped, clamped};
  }
  switch (granularity) {
    case TextGranularity::character:
      return at(offset, TextBoundary::character);
    case TextGranularity::word: {
      // The word the offset is in, or the run of what is not a word between two.
      const bool word = is_word(std::min(offset, count - 1));
      int start = std::min(offset, count - 1);
      int end = start;
      while (start > 0 && is_word(start - 1) == word) {
        --start;
      }
      while (end < count && is_word(end) == word) {
        ++end;
      }
      return {std::max(start, 0), end};
    }
    case TextGranularity::sentence: {
      // The start comes from one cutting and the end from the other, which drops the spaces after
      // the sentence: offset 1 in "Hi. Go" gives 0 to 3, not 0 to 4.
      const TextRange from = at(offset, TextBoundary::sentence_start);
      const TextRange to = at(offset, TextBoundary::sentence_end);
      return {from.start, std::max(from.start, to.end)};
    }
    case TextGranularity::line:
      return at(offset, TextBoundary::line_start);
    case TextGranularity::paragraph:
      break;
  }
  int start = std::min(offset, count);
  while (start > 0 && character(start - 1) != '\n') {
    --start;
  }
  int end = std::min(offset, count);
  while (end < count && character(end) != '\n') {
    ++end;
  }
  // The closing break belongs to the paragraph: in "a\nb" offsets 0 and 1 both give 0 to 2. The
  // last paragraph may have no break, hence the limit.
  return {start, std::min(end + 1, count)};
}

PixelRect AccessibleText::character_rect(int offset) const {
  if (offset < 0 || offset >= character_count()) {
    return {};
  }
  return characters_[static_cast<std::size_t>(offset)].rect;
}

PixelRect AccessibleText::range_rect(int start, int end) const {
  const int count = character_count();
  const int to = end < 0 ? count : std::clamp(end, 0, count);
  PixelRect all{};
  for (int i = std::clamp(start, 0, count); i < to; ++i) {
    // A range holding nothing but undrawn characters yields the last one's empty rectangle, so its
    // position survives.
    all = united(all, characters_[static_cast<std::size_t>(i)].rect);
  }
  return all;
}

int AccessibleText::offset_at(PixelPoint point) const {
  for (std::size_t i = 0; i < characters_.size(); ++i) {
    if (characters_[i].drawn && contains(characters_[i].rect, point)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

std::vector<TextRange> AccessibleText::ranges_inside(const PixelRect& area) const {
  std::vector<TextRange> ranges;
  for (const TextRange& line : lines_) {
    TextRange found{-1, -1};
    for (int i = line.start; i < line.end; ++i) {
      if (lies_within(characters_[static_cast<std::size_t>(i)].rect, area)) {
        // The first character inside sets the start and each later one moves the end. Those
        // between are not checked again, which relies on a line's characters standing side by
        // side.
        found.start = found.start < 0 ? i : found.start;
        found.end = i + 1;
      }
    }
    if (found.start >= 0) {
      ranges.push_back(found);
    }
  }
  return ranges;
}

std::vector<std::pair<std::string, std::string>> label_text_attributes(
    const LabelAppearance& label) {
  const auto colour = [](Colour c) {
    return std::to_string(colour_red(c)) + "," + std::to_string(colour_green(c)) + "," +
           std::to_string(colour_blue(c));
  };
  const auto points = [](float size) {
    // Rounded to tenths, with the decimal part left off when it is zero: 8.25 becomes 83 tenths
    // and reads "8.3", while 12 reads "12".
    const auto tenths = static_cast<int>(std::lround(size * 10.0F));
    std::string text = std::to_string(tenths / 10);
    if (tenths % 10 != 0) {
      text += '.';
      text += static_cast<char>('0' + tenths % 10);
    }
    return text;
  };
  const char* justification = label.alignment == Alignment::centre  ? "center"
                              : label.alignment == Alignment::right ? "right"
                                                                    : "left";
  return {
      {"family-name", std::string(label.font.face)},
      {"size", points(label.font.size_points)},
      {"weight", std::to_string(label.font.weight)},
      {"style", label.font.italic ? "italic" : "normal"},
      {"underline", label.font.underline ? "single" : "none"},
      {"strikethrough", label.font.strikethrough ? "true" : "false"},
      {"fg-color", colour(label.text_colour)},
      {"justification", justification},
      {"wrap-mode", label.word_wrap ? "word" : "none"},
  };
}

}  // namespace tolvenar
