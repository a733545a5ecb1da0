// The run-time host of a test's model Form1, which takes the same clicks as the program
// through the project's own bindings. Header only: it needs GoogleTest and the portable core,
// which the X harness itself does not link.
#pragma once

#include <gtest/gtest.h>

#include "runtime/runtime.h"

#include <stdexcept>
#include <string>

namespace tolvenar::testing {

// The handlers never fail on the tested paths: a failure is the test's, and the model stops.
class ModelHost : public RuntimeHost {
 public:
  void report_runtime_error(const RuntimeError& error) override {
    ADD_FAILURE() << "the model's handler failed: " << runtime_error_message(error);
  }
  [[noreturn]] void end_program(int status) override {
    throw std::runtime_error("the model ended with status " + std::to_string(status));
  }
};

}  // namespace tolvenar::testing
