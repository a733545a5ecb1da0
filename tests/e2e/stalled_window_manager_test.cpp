// A window manager that answers late, as on a loaded desktop: stopped as the program starts
// and let go on only after the program has given up waiting for its frame, it must still see
// the window end up centred with its frame counted. One that answers at once sees the window
// appear where it ends, with no jump.
#include <gtest/gtest.h>

#include "launcher.h"
#include "wait.h"
#include "x_session.h"
#include "x_window.h"

// After gtest: Xlib's macros would break its headers.
#include <X11/Xlib.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tolvenar::testing {
namespace {

// Well past the program's wait for the window manager's answer.
constexpr auto kStall = std::chrono::milliseconds(1500);
constexpr long kTolerancePixels = 2;

// Stops the window manager for its lifetime; it goes on however the test ends.
class StalledWindowManager {
 public:
  explicit StalledWindowManager(XSession& session) : session_(&session) {
    session_->signal_window_manager(SIGSTOP);
  }
  StalledWindowManager(const StalledWindowManager&) = delete;
  StalledWindowManager& operator=(const StalledWindowManager&) = delete;
  ~StalledWindowManager() { session_->signal_window_manager(SIGCONT); }

 private:
  XSession* session_;
};

// Waits until the window stands centred; the failure message says where it stands instead.
::testing::AssertionResult ends_centred(const XSession& session, Window window) {
  std::optional<FramePlace> frame;
  const bool centred = wait_until(kActionTimeout, [&] {
    frame = frame_place(session.display(), window, session.screen_width(), session.screen_height());
    return frame && std::labs(frame->from_centre_x) <= kTolerancePixels &&
           std::labs(frame->from_centre_y) <= kTolerancePixels;
  });
  if (centred) {
    return ::testing::AssertionSuccess();
  }
  if (!frame) {
    return ::testing::AssertionFailure() << "the window manager set no frame extents";
  }
  return ::testing::AssertionFailure() << "outer frame " << frame->from_centre_x << ", "
                                       << frame->from_centre_y << " px from the centre";
}

class StalledWindowManagerTest : public ::testing::TestWithParam<int> {};

INSTANTIATE_TEST_SUITE_P(AtDpi, StalledWindowManagerTest, ::testing::Values(96, 120),
                         [](const ::testing::TestParamInfo<int>& param_info) {
                           return std::to_string(param_info.param);
                         });

TEST_P(StalledWindowManagerTest, WindowEndsCentredWithItsFrame) {
  XSession session(GetParam());
  std::optional<Program> program;
  {
    const StalledWindowManager stalled(session);
    program.emplace(launcher().start(session, session.dpi()));
    std::this_thread::sleep_for(kStall);
  }
  const std::optional<Window> window =
      find_window_by_title(session.display(), "Tolvenar", kStartTimeout);
  ASSERT_TRUE(window) << program->stderr_text();
  EXPECT_TRUE(ends_centred(session, *window));
}

TEST_P(StalledWindowManagerTest, PromptWindowManagerShowsTheWindowWhereItEnds) {
  XSession session(GetParam());
  Display* display = session.display();
  // Every frame the window manager puts on the root reports its moves to this connection.
  XSelectInput(display, session.root(), SubstructureNotifyMask);
  Program program = launcher().start(session, session.dpi());
  const std::optional<Window> window = find_window_by_title(display, "Tolvenar", kStartTimeout);
  ASSERT_TRUE(window) << program.stderr_text();
  ASSERT_TRUE(ends_centred(session, *window));
  XSync(display, False);

  // Where the window's frame stood when it was mapped and after each change from then on.
  // The events come in the order the server sent them; a frame's place before it is mapped
  // is followed from its creation.
  std::map<Window, std::pair<int, int>> place_of;
  std::optional<Window> frame;
  std::vector<std::pair<int, int>> places;
  XEvent event;
  while (XPending(display) > 0) {
    XNextEvent(display, &event);
    if (event.type == CreateNotify) {
      place_of[event.xcreatewindow.window] = {event.xcreatewindow.x, event.xcreatewindow.y};
    } else if (event.type == ConfigureNotify) {
      place_of[event.xconfigure.window] = {event.xconfigure.x, event.xconfigure.y};
      if (frame && event.xconfigure.window == *frame) {
        places.push_back(place_of[*frame]);
      }
    } else if (event.type == MapNotify && !frame &&
               is_inside(display, *window, event.xmap.window)) {
      frame = event.xmap.window;
      places.push_back(place_of[*frame]);
    }
  }
  ASSERT_TRUE(frame) << "no frame was mapped round the window";
  for (const auto& [x, y] : places) {
    EXPECT_EQ(x, places.front().first) << "the window jumped sideways after it appeared";
    EXPECT_EQ(y, places.front().second) << "the window jumped up or down after it appeared";
  }
}

}  // namespace
}  // namespace tolvenar::testing
