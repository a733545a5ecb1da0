// The run time with a project whose UP handler raises a run-time error, as an
// overflowing step would: the program's own handlers never fail within a test's clicks.
#include "builtin.h"
#include "form1_description.h"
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
  static const tolvenar::Project project{
      .form = &tolvenar::kForm1,
      .bindings = kBindings,
      .resources = {.chart_bmp = tolvenar::builtin::chart_bmp(),
                    .program_icon_ico = tolvenar::builtin::program_icon_ico()},
  };
  tolvenar::RuntimeMain(project);
}
