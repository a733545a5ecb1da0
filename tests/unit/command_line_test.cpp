// The command line's answers: what each argument list prints, where, and with which status.
#include "runtime/command_line.h"

#include "version.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tolvenar {
namespace {

// Runs argument lists through answer_command_line and checks the outcome, exit status and text of
// each answer. A row of kCases becomes its own test instance, named after the row, and the outcome
// the row expects picks which checks the body applies to the status and text. Two tests stand
// outside the table for what a row cannot state: how short a huge argument is cut, and the version
// line in full.
struct CommandLineCase {
  const char* name;
  std::array<std::string_view, 2> given;
  std::size_t count;  // how many of `given` are passed
  CommandLineOutcome outcome;
  std::string_view text;  // the answer's start; for a refusal, the line's middle
};

// GoogleTest finds this overload by argument-dependent lookup when it prints a parameter, so a
// failure shows the row's name and not the bytes of the struct.
void PrintTo(const CommandLineCase& c, std::ostream* out) { *out << c.name; }

// Adjacent literals join at compile time, so both macros must expand to string literals.
constexpr std::string_view kVersion = TOLVENAR_PRODUCT_NAME " " TOLVENAR_PRODUCT_VERSION "\n";
// Only the first line of the help is pinned here; the lines after it can change without touching
// the table.
constexpr std::string_view kUsageLine = "Usage: tolvenar [--help | --version]\n";

using std::string_view_literals::operator""sv;

// A row that lists fewer than two arguments leaves empty views behind, so the count tells
// "Nothing" (0 passed) from "EmptyArgument" (one empty string passed). Names become test names:
// keep them unique, with letters and digits only. A literal is split after a hex escape when the
// next character is a hex digit, as in "\x9b" "31m", because the escape would swallow it.
constexpr CommandLineCase kCases[] = {
    {"Nothing", {}, 0, CommandLineOutcome::open_window, ""},
    {"EndOfOptionsAlone", {"--"}, 1, CommandLineOutcome::open_window, ""},
    {"Help", {"--help"}, 1, CommandLineOutcome::answer, kUsageLine},
    {"ShortHelp", {"-h"}, 1, CommandLineOutcome::answer, kUsageLine},
    {"Version", {"--version"}, 1, CommandLineOutcome::answer, kVersion},
    {"HelpBeforeVersion", {"--version", "-h"}, 2, CommandLineOutcome::answer, kUsageLine},
    {"UnknownLongOption", {"--bogus"}, 1, CommandLineOutcome::refuse, "unknown option '--bogus'"},
    {"OptionWithAValue",
     {"--help=all"},
     1,
     CommandLineOutcome::refuse,
     "unknown option '--help=all'"},
    {"ShortOptionsRunTogether", {"-hv"}, 1, CommandLineOutcome::refuse, "unknown option '-hv'"},
    {"FileName",
     {"extra.png"},
     1,
     CommandLineOutcome::refuse,
     "unexpected argument 'extra.png' (it takes no file or other argument"},
    {"StandardInputDash", {"-"}, 1, CommandLineOutcome::refuse, "unexpected argument '-'"},
    {"EmptyArgument", {""}, 1, CommandLineOutcome::refuse, "unexpected argument ''"},
    {"HelpWithAFile", {"--help", "extra.png"}, 2, CommandLineOutcome::refuse, "'extra.png'"},
    {"FirstWrongIsNamed", {"--bogus", "extra.png"}, 2, CommandLineOutcome::refuse, "'--bogus'"},
    {"OptionAfterEndOfOptions",
     {"--", "--help"},
     2,
     CommandLineOutcome::refuse,
     "unexpected argument '--help'"},
    // A toolkit's own option is not taken, nor passed over.
    {"ToolkitDisplayOption",
     {"-display", ":131"},
     2,
     CommandLineOutcome::refuse,
     "unknown option '-display'"},
    // Bytes another program chose never reach the terminal as control codes or bad UTF-8.
    {"EscapeSequence", {"\x1b]0;owned\x07"}, 1, CommandLineOutcome::refuse, "'\\x1b]0;owned\\x07'"},
    {"NewLine", {"a\nb"}, 1, CommandLineOutcome::refuse, "'a\\x0ab'"},
    {"C1Control",
     {"\xc2\x9b"
      "31m"},
     1,
     CommandLineOutcome::refuse,
     "'\\xc2\\x9b31m'"},
    {"NotUtf8", {"caf\xe9"}, 1, CommandLineOutcome::refuse, "'caf\\xe9'"},
    {"OverlongSlash", {"\xc0\xaf"}, 1, CommandLineOutcome::refuse, "'\\xc0\\xaf'"},
    {"Surrogate", {"\xed\xa0\x80"}, 1, CommandLineOutcome::refuse, "'\\xed\\xa0\\x80'"},
    {"CutUtf8", {"\xe2\x82"}, 1, CommandLineOutcome::refuse, "'\\xe2\\x82'"},
    {"Utf8Kept",
     {"Stra\xc3\x9f"
      "e.png"},
     1,
     CommandLineOutcome::refuse,
     "'Stra\xc3\x9f"
     "e.png'"},
    {"EmojiKept", {"\xf0\x9f\x97\xba"}, 1, CommandLineOutcome::refuse, "'\xf0\x9f\x97\xba'"},
};

class CommandLineTest : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineTest, AnswersAsAUserExpects) {
  const CommandLineCase& c = GetParam();
  // The span stops at the count, since an unused slot passed along would be refused as an empty
  // argument.
  const CommandLineAnswer answer =
      answer_command_line(std::span<const std::string_view>(c.given.data(), c.count));
  EXPECT_EQ(answer.outcome, c.outcome);
  switch (c.outcome) {
    case CommandLineOutcome::open_window:
      EXPECT_EQ(answer.status, 0);
      EXPECT_EQ(answer.text, "");
      break;
    case CommandLineOutcome::answer:
      EXPECT_EQ(answer.status, 0);
      // A prefix is compared, so a row gives just the start of a long answer; an answer shorter
      // than the row's text fails here and does not throw.
      EXPECT_EQ(answer.text.substr(0, c.text.size()), c.text) << answer.text;
      EXPECT_EQ(answer.text.back(), '\n');
      break;
    case CommandLineOutcome::refuse:
      EXPECT_EQ(answer.status, 2);
      EXPECT_TRUE(answer.text.starts_with("tolvenar: ")) << answer.text;
      // The row's text is searched for anywhere, because the program's name comes before it and
      // more words may follow.
      EXPECT_NE(answer.text.find(c.text), std::string::npos) << answer.text;
      // One line: its only new line ends it.
      EXPECT_EQ(answer.text.find('\n'), answer.text.size() - 1) << answer.text;
      break;
  }
}

// The lambda's result ends the test's name, so one row can be run alone by a filter such as
// Arguments/CommandLineTest.AnswersAsAUserExpects/Help.
INSTANTIATE_TEST_SUITE_P(Arguments, CommandLineTest, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(CommandLineRefusal, CutsAVeryLongArgumentShort) {
  // 1 << 20 is 1,048,576 bytes, yet the whole refusal must stay under 200.
  const std::string argument(1 << 20, 'x');
  const std::vector<std::string_view> arguments = {argument};
  const CommandLineAnswer answer = answer_command_line(arguments);
  EXPECT_LT(answer.text.size(), 200U);
  // This finds at least 64 letters right before the dots; a longer run would match too, and the
  // size limit above is what bounds it.
  EXPECT_NE(answer.text.find(std::string(64, 'x') + "...'"), std::string::npos) << answer.text;
}

TEST(CommandLineVersion, IsTheVersionRecordsOnOneLine) {
  const std::vector<std::string_view> arguments = {"--version"};
  // The name is spelled out here and not taken from its macro, so a changed product name shows up,
  // where kVersion would simply follow it. Equality also proves that nothing comes after the line.
  EXPECT_EQ(answer_command_line(arguments).text, "Tolvenar " TOLVENAR_PRODUCT_VERSION "\n");
}

}  // namespace
}  // namespace tolvenar
