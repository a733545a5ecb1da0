// A decoded picture: top-down rows of 8-bit R, G, B, A.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace tolvenar {

// One pixel's colour without its alpha: what the decoders, the asset tools and the tests
// compare.
struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes, row 0 at the top

  const std::uint8_t* pixel(int x, int y) const {
    return rgba.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                          static_cast<std::size_t>(x)) *
                             4U;
  }
  Rgb rgb(int x, int y) const {
    const std::uint8_t* p = pixel(x, y);
    return {p[0], p[1], p[2]};
  }
};

// Why a decoder refused its input: a short reason naming the field or offset.
struct DecodeFailure {
  std::string reason;
};

// A decoder's answer: the whole value, or the failure. Both convert to it, so a decoder
// returns either as it is, and passes a part's failure on as its own with
// `if (!part) return part.failure();`.
template <typename T>
class DecodeResult {
 public:
  DecodeResult(T value) : state_(std::move(value)) {}  // NOLINT(google-explicit-constructor)
  DecodeResult(DecodeFailure failure)                  // NOLINT(google-explicit-constructor)
      : state_(std::move(failure)) {}

  bool ok() const { return std::holds_alternative<T>(state_); }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<T>(state_); }
  const T& value() const { return std::get<T>(state_); }
  const std::string& error() const { return std::get<DecodeFailure>(state_).reason; }
  DecodeFailure failure() const { return std::get<DecodeFailure>(state_); }

 private:
  std::variant<T, DecodeFailure> state_;
};

}  // namespace tolvenar
