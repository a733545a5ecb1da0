// The run time with a project whose UP handler raises a run-time error, as an
// overflowing step would: the program's own handlers never fail within a test's clicks.
#include "rebound_main.h"
#include "runtime/runtime_error.h"

#include <array>

namespace {

void failing_click(tolvenar::Form& /*form*/) {
  throw tolvenar::RuntimeError(tolvenar::ErrorNumber::overflow, "Overflow");
}

constexpr std::array kBindings{
    tolvenar::EventBinding{"Command1", tolvenar::Event::click, failing_click},
};

}  // namespace

std::span<const tolvenar::EventBinding> test_bindings() { return kBindings; }
