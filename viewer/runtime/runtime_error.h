// The one error type of the forms run time: a number and a description. Handlers trap
// nothing, so whatever raises one ends the program through the presentation's report.
#pragma once

#include <stdexcept>
#include <string>

namespace tolvenar {

enum class ErrorNumber : int {
  overflow = 6,              // single-precision result not finite
  object_required = 424,     // no element of that name
  property_not_found = 438,  // the element has no such property
  invalid_picture = 481,     // a built-in picture would not decode
};

class RuntimeError : public std::runtime_error {
 public:
  RuntimeError(ErrorNumber number, const std::string& description)
      : std::runtime_error(description), number_(static_cast<int>(number)) {}

  int number() const { return number_; }
  std::string description() const { return what(); }

 private:
  int number_;
};

// The text of the standard report, the same on every platform.
std::string runtime_error_message(const RuntimeError& error);

// The status the program ends with after reporting an untrapped run-time error.
constexpr int kRuntimeErrorExitStatus = 2;

}  // namespace tolvenar
