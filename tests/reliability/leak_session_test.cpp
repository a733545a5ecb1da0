// A whole session as a person has it: every button clicked and the info view opened and left,
// then the window closed through the window manager. The program ends by itself with status
// 0; in the sanitizer build that end runs the leak check over what the clicks allocated, and
// a leak fails the status.
#include <gtest/gtest.h>

#include "driven_program.h"
#include "launcher.h"
#include "wait.h"
#include "x_session.h"
#include "x_window.h"

#include <optional>

namespace tolvenar::testing {
namespace {

TEST(LeakSession, EveryButtonAndTheInfoViewTwiceThenClosedEndsWithStatusZero) {
  XSession session;
  DrivenProgram driven(session, launcher().start(session, session.dpi()));
  ASSERT_EQ(driven.wait_for_start(), "") << driven.program().stderr_text();
  for (const char* button : {"Command1", "Command2", "Command3", "Command3"}) {
    ASSERT_EQ(driven.click(button), "");
  }

  request_close(session.display(), driven.window());
  const std::optional<ExitStatus> status = driven.program().wait_exit(kStartTimeout);
  ASSERT_TRUE(status) << "still running after the window was closed";
  EXPECT_TRUE(status->success()) << status->describe() << "\n" << driven.program().stderr_text();
}

}  // namespace
}  // namespace tolvenar::testing
