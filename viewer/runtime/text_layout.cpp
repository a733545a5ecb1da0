/*
 * Breaks text into display lines, keeping no state between calls. wrap_text cuts its input at line
 * breaks and passes each paragraph to wrap_paragraph, which measures ever longer runs until one is
 * too wide. That loop and stack_letters both step over characters with next_character, so a UTF-8
 * sequence is not split between lines.
 */
#include "runtime/text_layout.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tolvenar {

namespace {

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0U) == 0x80U; }

std::size_t skip_spaces(std::string_view text, std::size_t at) {
  while (at < text.size() && text[at] == ' ') {
    ++at;
  }
  return at;
}

// End of the word that follows `at`, spaces before it included.
std::size_t end_of_next_word(std::string_view text, std::size_t at) {
  at = skip_spaces(text, at);
  while (at < text.size() && text[at] != ' ') {
    ++at;
  }
  return at;
}

// Takes whole words while the line still fits, then starts again after the spaces. If five
// characters fit, "ab cd ef" grows to "ab cd", fails at eight characters, and leaves "ef" for the
// next line. The body runs once even for an empty paragraph, so a blank line is kept.
void wrap_paragraph(std::string_view paragraph, int width_pixels, const TextMeasure& measure,
                    std::vector<std::string_view>& lines) {
  std::size_t start = 0;
  do {
    std::size_t end = start;
    while (end < paragraph.size()) {
      const std::size_t candidate = end_of_next_word(paragraph, end);
      if (measure(paragraph.substr(start, candidate - start)) > width_pixels) {
        break;
      }
      end = candidate;
    }
    // The second test keeps out an empty paragraph, where next_character would step past the end.
    if (end == start && end < paragraph.size()) {
      // Not even the first word fits: as many of its characters as do, at least one.
      end = next_character(paragraph, start);
      while (end < paragraph.size() && paragraph[end] != ' ') {
        const std::size_t longer = next_character(paragraph, end);
        if (measure(paragraph.substr(start, longer - start)) > width_pixels) {
          break;
        }
        end = longer;
      }
    }
    lines.push_back(paragraph.substr(start, end - start));
    // Trailing spaces that did not fit are skipped here too, which ends the loop without an extra
    // blank line.
    start = skip_spaces(paragraph, end);
  } while (start < paragraph.size());
}

}  // namespace

std::size_t next_character(std::string_view text, std::size_t at) {
  ++at;
  while (at < text.size() && is_continuation_byte(text[at])) {
    ++at;
  }
  return at;
}

std::size_t line_break_bytes(std::string_view text, std::size_t at) {
  if (at >= text.size() || (text[at] != '\r' && text[at] != '\n')) {
    return 0;
  }
  // substr stops at the end of the text, so a final lone CR compares unequal and counts as 1.
  return text.substr(at, 2) == "\r\n" ? 2 : 1;
}

std::string with_plain_line_breaks(std::string_view text) {
  std::string plain;
  plain.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    if (const std::size_t breaks = line_break_bytes(text, at); breaks > 0) {
      plain += '\n';
      at += breaks;
    } else {
      plain += text[at];
      ++at;
    }
  }
  return plain;
}

std::vector<std::string_view> wrap_text(std::string_view text, int width_pixels,
                                        const TextMeasure& measure) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find_first_of("\r\n", start);
    // npos as the length takes the rest of the text. After a final line break that rest is empty,
    // so "a\n" gives two lines, "a" and "".
    wrap_paragraph(text.substr(start, end == std::string_view::npos ? end : end - start),
                   width_pixels, measure, lines);
    if (end == std::string_view::npos) {
      return lines;
    }
    start = end + line_break_bytes(text, end);
  }
}

std::string stack_letters(std::string_view caption) {
  std::string stacked;
  for (std::size_t at = 0; at < caption.size();) {
    const std::size_t next = next_character(caption, at);
    if (!stacked.empty()) {
      stacked += '\n';
    }
    stacked.append(caption.substr(at, next - at));
    at = next;
  }
  return stacked;
}

}  // namespace tolvenar
