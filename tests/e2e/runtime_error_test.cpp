// An untrapped run-time error on the Linux run time: a modal box titled like the window,
// and once it is dismissed the program ends with the run-time error status.
#include <gtest/gtest.h>

#include "input.h"
#include "launcher.h"
#include "runtime/runtime_error.h"
#include "wait.h"
#include "x_session.h"
#include "x_window.h"

namespace tolvenar::testing {
namespace {

TEST(RuntimeErrorTest, ShowsAModalBoxThenEndsWithTheErrorStatus) {
  XSession session(96);
  // This build's faulty program natively; under another launcher, the one --program names.
  E2eOptions options = e2e_options();
  if (native_launcher()) {
    options.program = TOLVENAR_FAULTY_PROGRAM;
  }
  const std::unique_ptr<Launcher> faulty = make_launcher(options);
  Program program = faulty->start(session, 96);
  Display* display = session.display();
  const std::optional<Window> window = find_window_by_title(display, "Tolvenar", kStartTimeout);
  ASSERT_TRUE(window) << program.stderr_text();
  ASSERT_TRUE(wait_until(kActionTimeout,
                         [&] { return is_inside(display, input_focus(display), *window); }));

  press_keys(session, {"space"});  // UP has the focus; its handler fails
  std::optional<Window> box;
  ASSERT_TRUE(wait_until(kActionTimeout, [&] {
    for (const Window w : windows_by_title(display, "Tolvenar")) {
      if (w != *window) {
        box = w;
      }
    }
    return box.has_value() && is_inside(display, input_focus(display), *box);
  })) << "no second window titled Tolvenar with the focus";
  const WindowSize size = client_size(display, *box);
  EXPECT_LT(size.width, client_size(display, *window).width);
  // The box waits for the person: the program has not ended behind it.
  EXPECT_FALSE(program.wait_exit(std::chrono::milliseconds(300)));

  press_keys(session, {"Return"});
  const std::optional<ExitStatus> status = program.wait_exit(kStartTimeout);
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->exited) << status->describe();
  EXPECT_EQ(status->code, kRuntimeErrorExitStatus);
}

}  // namespace
}  // namespace tolvenar::testing
