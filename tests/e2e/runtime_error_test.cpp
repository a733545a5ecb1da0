// An untrapped run-time error on the Linux run time: a modal box titled like the window,
// and once it is dismissed the program ends with the run-time error status.
#include <gtest/gtest.h>

#include "input.h"
#include "launcher.h"
#include "runtime/runtime_error.h"
#include "wait.h"
#include "wine_launcher.h"
#include "x_session.h"
#include "x_window.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

namespace tolvenar::testing {
namespace {

// Under Wine, the box's own message loop, like any other, hands the window nothing that
// another program posts as a dpi change: the window behind it stays as it is. The box is a
// window of its own, so the window's pixels are its own to compare.
void expect_posted_dpi_change_ignored(const XSession& session, Display* display, Window window) {
  if (native_launcher()) {
    return;  // window messages from another program are the Windows program's
  }
  const char* peer = std::getenv("TOLVENAR_DPI_PEER");
  const char* prefix = std::getenv("WINEPREFIX");
  ASSERT_TRUE(peer != nullptr && prefix != nullptr)
      << "TOLVENAR_DPI_PEER and WINEPREFIX must be set";
  const RgbaImage before = screenshot(display, window);
  std::string said = run_command(
      SpawnOptions(wine_run_command(prefix, {peer, "post", "144", "0x10"}), session.environment()),
      std::chrono::milliseconds(60000));
  said.erase(std::remove(said.begin(), said.end(), '\r'), said.end());
  EXPECT_EQ(said, "done\n");
  // Nothing to wait for but a change, which a second gives every time to show.
  const ScreenshotWait changed = wait_for_screenshot(
      display, window, [&](const RgbaImage& shot) { return !same_pixels(shot, before); },
      std::chrono::milliseconds(1000));
  EXPECT_FALSE(changed.accepted) << "the window behind the box changed: "
                                 << first_difference(changed.image, before);
}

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
  expect_posted_dpi_change_ignored(session, display, *window);

  press_keys(session, {"Return"});
  const std::optional<ExitStatus> status = program.wait_exit(kStartTimeout);
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->exited) << status->describe();
  EXPECT_EQ(status->code, kRuntimeErrorExitStatus);
}

}  // namespace
}  // namespace tolvenar::testing
