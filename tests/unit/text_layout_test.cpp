/*
 * Checks how text is wrapped to a pixel width and how a string is stacked one character per line.
 * The measuring function passed in counts bytes, so no font is involved and a width of 50 holds
 * exactly five ASCII characters. The wrapping rules run from one table, while multi-byte
 * characters get a test of their own.
 */
#include "runtime/text_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvenar {
namespace {

// Every byte 10 pixels wide: widths read straight off the text.
int ten_per_byte(std::string_view text) { return static_cast<int>(text.size()) * 10; }

struct WrapCase {
  const char* what;
  std::string_view text;
  int width_pixels;
  std::vector<std::string> lines;
};

TEST(TextLayoutTest, WrapsAtWordsAndBreaksAtLineEnds) {
  // The width is inclusive: "ab cd" measures 50 and fits in 50, while adding " ef" would make 80,
  // so the line breaks there.
  const WrapCase cases[] = {
      {"fits on one line", "ab cd", 50, {"ab cd"}},
      {"breaks at the last space that fits, dropping it", "ab cd ef", 50, {"ab cd", "ef"}},
      {"a run of spaces at a break goes too", "ab   cd", 40, {"ab", "cd"}},
      {"spaces inside a line stay", "a  b", 40, {"a  b"}},
      {"CR LF is one break", "ab\r\ncd", 100, {"ab", "cd"}},
      {"CR LF twice is an empty line", "ab\r\n\r\ncd", 100, {"ab", "", "cd"}},
      {"lone LF and lone CR break too", "a\nb\rc", 100, {"a", "b", "c"}},
      {"a break at the very end leaves an empty last line", "ab\r\n", 100, {"ab", ""}},
      {"empty text is one empty line", "", 100, {""}},
      {"a word wider than the width is cut between characters",
       "abcdefg hi",
       30,
       {"abc", "def", "g", "hi"}},
      {"at least one character per line even if it does not fit", "ab", 5, {"a", "b"}},
      {"leading spaces of a paragraph stay", "  ab", 100, {"  ab"}},
  };
  for (const WrapCase& c : cases) {
    const std::vector<std::string_view> got = wrap_text(c.text, c.width_pixels, ten_per_byte);
    // Copied into strings to compare with the expected lines; a failing row does not stop the
    // others, so its description is printed.
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.end()), c.lines) << c.what;
  }
}

TEST(TextLayoutTest, CutsWordsOnlyBetweenWholeUtf8Characters) {
  // "é" is two bytes; width 30 holds one of them and a letter, never half a character.
  const std::vector<std::string_view> got = wrap_text("\xC3\xA9\xC3\xA9x", 30, ten_per_byte);
  EXPECT_EQ(std::vector<std::string>(got.begin(), got.end()),
            (std::vector<std::string>{"\xC3\xA9", "\xC3\xA9x"}));
}

TEST(TextLayoutTest, StacksOneCharacterPerLine) {
  EXPECT_EQ(stack_letters("DOWN"), "D\nO\nW\nN");
  // The literal is split because B is a hex digit and would otherwise join the \x9C escape.
  EXPECT_EQ(stack_letters("\xC3\x9C"
                          "B"),
            "\xC3\x9C\nB");
  EXPECT_EQ(stack_letters(""), "");
}

}  // namespace
}  // namespace tolvenar
