// The run time with a project whose UP handler raises a run-time error, as an
// overflowing step would: the program's own handlers never fail within a test's clicks.
#include "form1_project.h"
#include "runtime/project.h"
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

int main() {
  // The program's own project with these bindings in place of its own.
  static const tolvenar::Project project = [] {
    tolvenar::Project changed = tolvenar::form1_project();
    changed.bindings = kBindings;
    return changed;
  }();
  tolvenar::RuntimeMain(project);
}
