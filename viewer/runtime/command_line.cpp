#include "runtime/command_line.h"

#include "version.h"

#include <cstddef>
#include <cstdint>

namespace tolvenar {

namespace {

constexpr std::string_view kUsage =
    "Usage: tolvenar [--help | --version]\n"
    "Opens a window that shows the built-in road chart of Port Halvern; it takes no file and\n"
    "no other argument.\n"
    "  -h, --help  print this help and end\n"
    "  --version   print the version and end\n";

// Long enough to recognise any option a person types; an argument of a megabyte still makes
// one short line.
constexpr std::size_t kShownBytes = 64;

// The length of the UTF-8 sequence of a printable character (U+00A0 and above) at the start
// of `text`, or 0 where it is not one: a C1 control or a malformed sequence.
std::size_t printable_sequence(std::string_view text) {
  const auto lead = static_cast<std::uint8_t>(text[0]);
  std::size_t length = 0;
  std::uint32_t code = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1FU;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0FU;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07U;
  } else {
    return 0;
  }
  if (text.size() < length) {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<std::uint8_t>(text[i]);
    if ((next & 0xC0U) != 0x80U) {
      return 0;
    }
    code = (code << 6U) | (next & 0x3FU);
  }
  constexpr std::uint32_t kSmallest[] = {0, 0, 0xA0, 0x800, 0x10000};
  const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  if (code < kSmallest[length] || code > 0x10FFFF || surrogate) {
    return 0;
  }
  return length;
}

// The argument as it can be shown on a terminal: another program chose its bytes, so a
// control character (an escape sequence, a new line) or a byte that is not UTF-8 is shown as
// \xNN instead of reaching the terminal, and the text is cut short.
std::string shown(std::string_view argument) {
  constexpr std::string_view kHex = "0123456789abcdef";
  std::string text = "'";
  std::size_t at = 0;
  while (at < argument.size()) {
    if (at >= kShownBytes) {
      text += "...";
      break;
    }
    const auto byte = static_cast<std::uint8_t>(argument[at]);
    if (byte >= 0x20 && byte < 0x7F) {
      text += argument[at];
      ++at;
    } else if (const std::size_t length = printable_sequence(argument.substr(at)); length > 0) {
      text += argument.substr(at, length);
      at += length;
    } else {
      text += "\\x";
      text += kHex[byte >> 4U];
      text += kHex[byte & 0x0FU];
      ++at;
    }
  }
  return text + "'";
}

CommandLineAnswer refusal(std::string_view what, std::string_view argument, std::string_view why) {
  return {CommandLineOutcome::refuse,
          "tolvenar: " + std::string(what) + " " + shown(argument) + " (" + std::string(why) +
              "; see tolvenar --help)\n",
          kUsageErrorStatus};
}

}  // namespace

CommandLineAnswer answer_command_line(std::span<const std::string_view> arguments) {
  bool help = false;
  bool version = false;
  bool options_ended = false;
  // The first argument that is wrong is the one named, whatever else is given with it.
  for (const std::string_view argument : arguments) {
    const bool option = !options_ended && argument.size() > 1 && argument[0] == '-';
    if (!option) {
      return refusal("unexpected argument", argument, "it takes no file or other argument");
    }
    if (argument == "--") {
      options_ended = true;
    } else if (argument == "--help" || argument == "-h") {
      help = true;
    } else if (argument == "--version") {
      version = true;
    } else {
      return refusal("unknown option", argument, "the only options are --help and --version");
    }
  }
  if (help) {
    return {CommandLineOutcome::answer, std::string(kUsage), 0};
  }
  if (version) {
    return {CommandLineOutcome::answer,
            std::string(TOLVENAR_PRODUCT_NAME " " TOLVENAR_PRODUCT_VERSION "\n"), 0};
  }
  return {};
}

}  // namespace tolvenar
