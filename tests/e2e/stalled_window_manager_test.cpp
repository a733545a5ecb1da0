// A window manager that answers late, as on a loaded desktop: stopped as the program starts
// and let go on only after the program has given up waiting for its frame, it must still see
// the window end up centred with its frame counted.
#include <gtest/gtest.h>

#include "launcher.h"
#include "wait.h"
#include "x_session.h"
#include "x_window.h"

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>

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

// How far the outer frame's top-left corner stands from where it would be centred on the
// screen; empty while the window manager has set no frame extents.
struct Offset {
  long x = 0;
  long y = 0;
};
std::optional<Offset> offset_from_centre(const XSession& session, Window window) {
  const std::optional<FrameExtents> extents = frame_extents(session.display(), window);
  if (!extents) {
    return std::nullopt;
  }
  const RootPoint origin = client_origin(session.display(), window);
  const WindowSize size = client_size(session.display(), window);
  const long outer_width = size.width + extents->left + extents->right;
  const long outer_height = size.height + extents->top + extents->bottom;
  return Offset{origin.x - extents->left - (session.screen_width() - outer_width) / 2,
                origin.y - extents->top - (session.screen_height() - outer_height) / 2};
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

  std::optional<Offset> offset;
  const bool centred = wait_until(kActionTimeout, [&] {
    offset = offset_from_centre(session, *window);
    return offset && std::labs(offset->x) <= kTolerancePixels &&
           std::labs(offset->y) <= kTolerancePixels;
  });
  std::ostringstream where;
  if (offset) {
    where << "outer frame " << offset->x << ", " << offset->y << " px from the centre";
  } else {
    where << "the window manager set no frame extents";
  }
  EXPECT_TRUE(centred) << where.str();
}

}  // namespace
}  // namespace tolvenar::testing
