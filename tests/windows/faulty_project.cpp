// Form1 with a UP handler that asks for an element the window does not have: the run-time
// error it raises is trapped nowhere, so the run time must report it and end the program.
#include "builtin.h"
#include "form1_description.h"
#include "runtime/form.h"
#include "runtime/project.h"

#include <array>

namespace {

void Command1_Click(tolvenar::Form& form) { form.element("Image2").set_visible(false); }

constexpr std::array kBindings{
    tolvenar::EventBinding{"Command1", tolvenar::Event::click, Command1_Click},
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
