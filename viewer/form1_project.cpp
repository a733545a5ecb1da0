#include "form1_project.h"

#include "builtin.h"
#include "form1_description.h"
#include "handlers/form1_handlers.h"

#include <array>

namespace tolvenar {

namespace {

// Only the three buttons have handlers; clicks anywhere else do nothing.
//  element     event         handler
constexpr std::array kForm1Bindings{
    EventBinding{"Command1", Event::click, Command1_Click},
    EventBinding{"Command2", Event::click, Command2_Click},
    EventBinding{"Command3", Event::click, Command3_Click},
};

}  // namespace

const Project& form1_project() {
  static const Project project{
      .form = &kForm1,
      .bindings = kForm1Bindings,
      .resources = {.chart_bmp = builtin::chart_bmp(),
                    .program_icon_ico = builtin::program_icon_ico()},
  };
  return project;
}

}  // namespace tolvenar
