// A value, or the reason there is none: what a step that can fail returns, so that its
// caller has the reason to say and no out-parameter to fill.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace tolvenar {

// Why a step failed: a short reason, in words the program can say as they are.
struct Failure {
  std::string reason;
};

// The whole value, or the failure. Both convert to it, so a step returns either as it is,
// and passes a part's failure on as its own with `if (!part) return part.failure();`.
template <typename T>
class Result {
 public:
  Result(T value) : state_(std::move(value)) {}  // NOLINT(google-explicit-constructor)
  Result(Failure failure)                        // NOLINT(google-explicit-constructor)
      : state_(std::move(failure)) {}

  bool ok() const { return std::holds_alternative<T>(state_); }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<T>(state_); }
  const T& value() const { return std::get<T>(state_); }
  const std::string& error() const { return std::get<Failure>(state_).reason; }
  Failure failure() const { return std::get<Failure>(state_); }

 private:
  std::variant<T, Failure> state_;
};

}  // namespace tolvenar
