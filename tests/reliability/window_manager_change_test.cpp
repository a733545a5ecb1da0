// The window manager changes under the running program. The first one here, twm, frames the
// window but names no frame sizes, so the program has placed the window without them; once
// the person has moved it, a window manager that comes later and does name them must find it
// staying where the person put it. And frame sizes made up by another program move nothing.
#include <gtest/gtest.h>

#include "chart_watch.h"
#include "launcher.h"
#include "process.h"
#include "wait.h"
#include "x_session.h"
#include "x_window.h"

// After gtest: Xlib's macros would break its headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

namespace tolvenar::testing {
namespace {

constexpr RootPoint kMovedTo{40, 50};
// Long enough for a placement the program would still make after its frame changed.
constexpr auto kSettleTime = std::chrono::milliseconds(1500);

// twm as it comes, managing the session's display; ready once it has framed a window.
class Twm {
 public:
  explicit Twm(XSession& session)
      : process_(SpawnOptions({"twm"}, session.environment())), display_(session.display()) {
    // At a place of its own asking: twm asks the person to place any other window.
    const Window probe = XCreateSimpleWindow(display_, session.root(), 10, 10, 10, 10, 0, 0, 0);
    XSizeHints hints{};
    hints.flags = USPosition;
    hints.x = hints.y = 10;
    XSetWMNormalHints(display_, probe, &hints);
    const bool framed = wait_until(kStartTimeout, [&] {
      XMapWindow(display_, probe);
      XSync(display_, False);
      return wait_until(std::chrono::milliseconds(200), [&] { return parent(probe) != root(); });
    });
    XDestroyWindow(display_, probe);
    XSync(display_, False);
    if (!framed) {
      throw std::runtime_error("twm did not take over the display within the time limit");
    }
  }

  // SIGTERM: twm gives its windows back to the root where they stand, as on a restart.
  void stop() { process_.stop(); }

 private:
  Window root() const { return DefaultRootWindow(display_); }
  Window parent(Window window) const {
    Window root_window = 0;
    Window parent_window = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display_, window, &root_window, &parent_window, &children, &count) == 0) {
      return 0;
    }
    if (children != nullptr) {
      XFree(children);
    }
    return parent_window;
  }

  ChildProcess process_;
  Display* display_;
};

bool near(RootPoint got, RootPoint wanted, long tolerance) {
  return std::labs(got.x - wanted.x) <= tolerance && std::labs(got.y - wanted.y) <= tolerance;
}

class WindowManagerChange : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!native_launcher()) {
      GTEST_SKIP() << "the window managers' change is the Linux program's";
    }
    twm_.emplace(session_);
    program_.emplace(launcher().start(session_, session_.dpi()));
    window_ = wait_for_chart_window(session_, chart_, kStartTimeout);
    ASSERT_TRUE(window_) << program_->stderr_text();
  }

  // The program has taken every event before this click once the chart has moved.
  ::testing::AssertionResult program_caught_up() {
    if (click_and_wait(session_, *window_, chart_, "Command2", ChartAtStart::no, kActionTimeout)) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "DOWN did not move the chart";
  }

  XSession session_{XSessionOptions{.window_manager = false}};
  ChartView chart_{session_.dpi()};
  std::optional<Twm> twm_;
  std::optional<Program> program_;
  std::optional<Window> window_;
};

TEST_F(WindowManagerChange, MovedByThePersonTheWindowStaysWhenAWindowManagerArrives) {
  Display* display = session_.display();
  run_command(SpawnOptions({"xdotool", "windowmove", std::to_string(*window_),
                            std::to_string(kMovedTo.x), std::to_string(kMovedTo.y)},
                           session_.environment()));
  RootPoint moved;
  ASSERT_TRUE(wait_until(kActionTimeout,
                         [&] {
                           moved = client_origin(display, *window_);
                           return near(moved, kMovedTo, 30);
                         }))
      << "twm did not move the window: it stands at " << moved.x << ", " << moved.y;

  twm_->stop();
  session_.start_window_manager();
  ASSERT_TRUE(wait_until(kActionTimeout, [&] { return frame_extents(display, *window_); }))
      << "openbox set no frame sizes on the window";
  const std::optional<FrameExtents> frame = frame_extents(display, *window_);
  ASSERT_TRUE(frame);
  // Framing it, openbox may shift it by as much as the frame.
  const long shift = std::max({frame->left, frame->right, frame->top, frame->bottom});
  RootPoint now;
  auto left_the_place = [&] {
    now = client_origin(display, *window_);
    return !near(now, moved, shift);
  };
  EXPECT_FALSE(wait_until(kSettleTime, left_the_place))
      << "moved to " << moved.x << ", " << moved.y << " by the person, the window went to " << now.x
      << ", " << now.y;
  ASSERT_TRUE(program_caught_up());
  EXPECT_FALSE(left_the_place()) << "the window went to " << now.x << ", " << now.y;
  EXPECT_TRUE(program_->running());
  EXPECT_EQ(program_->stderr_text(), "");
}

TEST_F(WindowManagerChange, MadeUpFrameSizesMoveNothing) {
  Display* display = session_.display();
  const RootPoint placed = client_origin(display, *window_);
  // Far larger than any screen, and sums that overflow an int.
  const std::array<long, 4> made_up{2147483647, 0, 2147483647, 0};
  const Atom property = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
  XChangeProperty(display, *window_, property, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(made_up.data()),
                  static_cast<int>(made_up.size()));
  XSync(display, False);
  ASSERT_TRUE(program_caught_up()) << program_->stderr_text();

  RootPoint now;
  const bool moved = wait_until(kSettleTime, [&] {
    now = client_origin(display, *window_);
    return !near(now, placed, 0);
  });
  EXPECT_FALSE(moved) << "placed at " << placed.x << ", " << placed.y << ", the window went to "
                      << now.x << ", " << now.y;
  EXPECT_TRUE(program_->running());
  EXPECT_EQ(program_->stderr_text(), "");
}

}  // namespace
}  // namespace tolvenar::testing
