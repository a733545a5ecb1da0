/*
 * Hands the wait for the start and each click to the screen object, and passes its findings back
 * as text.
 */
#include "driven_program.h"

namespace tolvenar::testing {

DrivenProgram::DrivenProgram(XSession& session, Program program)
    : program_(std::move(program)), screen_(session, session.dpi()) {}

std::string DrivenProgram::wait_for_start() { return screen_.wait_for_start(); }

std::string DrivenProgram::click(const char* name) {
  std::string mistake = screen_.click(name);
  // When the click itself reports a mistake, that text goes back unchanged and no view is waited
  // for; only a failed wait gets the button's name put before it.
  if (!mistake.empty()) {
    return mistake;
  }
  const std::string problem = screen_.wait_for_view();
  return problem.empty()
             ? ""
             : std::string("the window did not show the click on ") + name + ": " + problem;
}

}  // namespace tolvenar::testing
