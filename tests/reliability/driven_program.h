// The running program driven by real clicks beside a model Form1 that takes the same clicks
// and says what the window must show after each.
#pragma once

#include "form1_screen.h"
#include "launcher.h"
#include "x_session.h"
#include "x_types.h"

#include <string>

namespace tolvenar::testing {

class DrivenProgram {
 public:
  // `program` has been started on `session`, whose dpi the model takes.
  DrivenProgram(XSession& session, Program program);

  // Waits until the window shows the chart at its start place; empty when it did, else what
  // went wrong.
  std::string wait_for_start();
  // Clicks the centre of the button `name`, gives the model the same click and waits until
  // the window shows what the model shows; empty when it did.
  std::string click(const char* name);

  Program& program() { return program_; }
  Window window() const { return screen_.window(); }

 private:
  Program program_;
  Form1Screen screen_;
};

}  // namespace tolvenar::testing
