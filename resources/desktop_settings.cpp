/*
 * Walks a block of XSETTINGS data once, from front to back, to find the integer "Xft/DPI" and give
 * it as dots per inch. Settings vary in length, so even unwanted ones must be measured and stepped
 * over to reach the next. The reader's has() must approve a length before card(), text() or skip()
 * uses it, as those do not check.
 */
#include "desktop_settings.h"

#include <string>
#include <string_view>

namespace tolvenar {

namespace {

// The settings' fields in the byte order their first byte names.
class SettingsReader {
 public:
  SettingsReader(std::span<const std::uint8_t> bytes, bool big_endian)
      : bytes_(bytes), big_endian_(big_endian) {}

  // at_ must not pass the end, or this subtraction would wrap and approve anything.
  bool has(std::size_t count) const { return count <= bytes_.size() - at_; }
  std::size_t offset() const { return at_; }
  void skip(std::size_t count) { at_ += count; }
  // The most significant byte is taken first: 00 60 (hex) is 96 when big-endian, 60 00 when
  // little-endian.
  std::uint32_t card(std::size_t size) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < size; ++i) {
      const std::uint8_t byte = bytes_[at_ + (big_endian_ ? i : size - 1 - i)];
      value = (value << 8U) | byte;
    }
    at_ += size;
    return value;
  }
  // A view into the settings, not a copy.
  std::string_view text(std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(bytes_.data() + at_), size);
    at_ += size;
    return text;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  bool big_endian_;
  std::size_t at_ = 0;
};

// Rounds up to a multiple of 4: 5 gives 8, and 8 stays 8.
constexpr std::size_t padded(std::size_t size) { return (size + 3U) & ~std::size_t{3}; }

Failure settings_failure(std::size_t offset, const std::string& what) {
  return {"settings offset " + std::to_string(offset) + ": " + what};
}

}  // namespace

Result<std::optional<double>> xsettings_xft_dpi(std::span<const std::uint8_t> settings) {
  // Byte order, three unused, serial, number of settings.
  if (settings.size() < 12) {
    return settings_failure(0, "header of " + std::to_string(settings.size()) + " bytes, not 12");
  }
  if (settings[0] > 1) {
    return settings_failure(0, "byte order " + std::to_string(settings[0]) + " is not 0 or 1");
  }
  SettingsReader in(settings, settings[0] == 1);
  in.skip(8);
  const std::uint32_t count = in.card(4);
  std::optional<double> dpi;
  // The count is not checked beforehand; a count too large ends at the has(4) test below.
  for (std::uint32_t n = 0; n < count; ++n) {
    // Type, one unused, the name's length, the name padded to 4, the serial of its change.
    const std::size_t start = in.offset();
    if (!in.has(4)) {
      return settings_failure(start, "setting " + std::to_string(n) + " runs past the end");
    }
    const std::uint32_t type = in.card(1);
    in.skip(1);
    const std::uint32_t name_length = in.card(2);
    if (!in.has(padded(name_length) + 4)) {
      return settings_failure(start, "setting " + std::to_string(n) + ": name runs past the end");
    }
    const std::string_view name = in.text(name_length);
    in.skip(padded(name_length) - name_length + 4);
    const std::size_t value_at = in.offset();
    switch (type) {
      case 0: {  // an integer
        if (!in.has(4)) {
          return settings_failure(value_at, "integer runs past the end");
        }
        const auto value = static_cast<std::int32_t>(in.card(4));
        if (name == "Xft/DPI") {
          // Stored in 1024ths: 98304 gives 96.0. If the name occurs twice, the later integer wins;
          // under another type it is skipped.
          dpi = value / 1024.0;
        }
        break;
      }
      case 1: {  // a string: its length, then its bytes padded to 4
        if (!in.has(4)) {
          return settings_failure(value_at, "string length runs past the end");
        }
        const std::uint32_t length = in.card(4);
        if (!in.has(padded(length))) {
          return settings_failure(
              value_at, "string of " + std::to_string(length) + " bytes runs past the end");
        }
        in.skip(padded(length));
        break;
      }
      case 2:  // a colour: four 16-bit channels
        if (!in.has(8)) {
          return settings_failure(value_at, "colour runs past the end");
        }
        in.skip(8);
        break;
      default:
        return settings_failure(start, "type " + std::to_string(type) + " is not 0, 1 or 2");
    }
  }
  // Empty when no such integer was found, which is not a failure.
  return dpi;
}

}  // namespace tolvenar
