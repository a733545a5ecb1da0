// The running program driven by real clicks beside a model Form1 that takes the same clicks
// and says what the window must show after each.
#pragma once

#include "launcher.h"
#include "runtime/form.h"
#include "x_session.h"
#include "x_types.h"

#include <memory>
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
  Window window() const { return window_; }

 private:
  XSession& session_;
  Program program_;
  std::unique_ptr<Form> model_;
  Window window_ = 0;
};

}  // namespace tolvenar::testing
