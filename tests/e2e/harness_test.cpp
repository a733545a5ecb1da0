// The harness itself, on a window of the test's own: if these fail, the program's
// end-to-end results mean nothing.
#include <gtest/gtest.h>

#include "accessibility_bus.h"
#include "input.h"
#include "wait.h"
#include "x_session.h"
#include "x_window.h"

// After gtest: Xlib's macros would break its headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

namespace tolvenar::testing {
namespace {

// Checks the harness against a real X session at 120 dpi, which the fixture's tests share. Each of
// those that needs a window opens its own over the session's connection, drives it and reads what
// comes back, pixels through a screenshot and input from the same connection's event queue. The
// process test at the end needs no display and so stays outside the fixture.
class HarnessTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { session_ = new XSession(120); }
  static void TearDownTestSuite() {
    delete session_;
    session_ = nullptr;
  }

  // A plain 50 x 30 window in a solid colour, mapped and managed.
  Window open_window(const char* title, unsigned long pixel) {
    Display* d = session_->display();
    const Window w = XCreateSimpleWindow(d, session_->root(), 0, 0, 50, 30, 0, 0, pixel);
    XStoreName(d, w, title);
    XSelectInput(d, w, ButtonPressMask | KeyPressMask);
    XMapWindow(d, w);
    // Xlib buffers requests, so without the flush the window manager might not hear of the window
    // until some later call.
    XFlush(d);
    return w;
  }

  // A pointer, because a static object would open its session before main, even when no test here
  // is selected to run.
  static XSession* session_;
};

XSession* HarnessTest::session_ = nullptr;

TEST_F(HarnessTest, ServerHasTheAskedResolution) {
  Display* d = session_->display();
  const int screen = DefaultScreen(d);
  EXPECT_EQ(DisplayWidth(d, screen), 1280);
  EXPECT_EQ(DisplayHeight(d, screen), 1024);
  // The server reports whole millimetres, so the result is only near 120: 1280 pixels at 271 mm
  // give 119.97.
  const double dpi = DisplayWidth(d, screen) * 25.4 / DisplayWidthMM(d, screen);
  EXPECT_NEAR(dpi, 120.0, 1.0);
  EXPECT_EQ(session_->display_name().front(), ':');
}

TEST_F(HarnessTest, FindsManagedWindowAndReadsItsPixels) {
  const Window mine = open_window("harness probe", 0x3366CC);
  const std::optional<Window> found =
      find_window_by_title(session_->display(), "harness probe", kStartTimeout);
  ASSERT_TRUE(found);
  // The search must return the client window itself, not the frame the window manager puts around
  // it.
  EXPECT_EQ(*found, mine);

  RgbaImage expected{.width = 50, .height = 30, .rgba = {}};
  for (int i = 0; i < 50 * 30; ++i) {
    expected.rgba.insert(expected.rgba.end(), {0x33, 0x66, 0xCC, 255});
  }
  // Mapping and painting happen asynchronously, so an early screenshot may not show the colour
  // yet.
  const ScreenshotWait shot = wait_for_screenshot(
      session_->display(), mine, [&](const RgbaImage& s) { return same_pixels(s, expected); },
      kActionTimeout);
  EXPECT_TRUE(shot.accepted) << first_difference(shot.image, expected);
  // Managed: openbox framed it and says how thick the frame is.
  EXPECT_TRUE(wait_until(kActionTimeout,
                         [&] { return frame_extents(session_->display(), mine).has_value(); }));
  XDestroyWindow(session_->display(), mine);
}

TEST_F(HarnessTest, ClicksAndKeysArriveAtTheWindow) {
  Display* d = session_->display();
  const Window mine = open_window("harness input", 0xFFFFFF);
  ASSERT_TRUE(find_window_by_title(d, "harness input", kStartTimeout));
  // Keys go to the focused window, so pressing before the focus arrives would lose them.
  ASSERT_TRUE(wait_until(kActionTimeout, [&] { return is_inside(d, input_focus(d), mine); }));

  click_at(*session_, mine, 10, 20);
  press_keys(*session_, {"space"});
  // No click inside the window can give -1, so a lost press fails the checks below.
  int x = -1;
  int y = -1;
  KeySym key = NoSymbol;
  wait_until(kActionTimeout, [&] {
    // XNextEvent blocks on an empty queue; asking XPending first lets the timeout work.
    while (XPending(d) > 0) {
      XEvent event;
      XNextEvent(d, &event);
      if (event.type == ButtonPress) {
        x = event.xbutton.x;
        y = event.xbutton.y;
      } else if (event.type == KeyPress) {
        key = XLookupKeysym(&event.xkey, 0);
      }
    }
    // The key was sent after the click, so once it is here the press has been read too.
    return key != NoSymbol;
  });
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 20);
  EXPECT_EQ(key, static_cast<KeySym>(XK_space));
  XDestroyWindow(d, mine);
}

// Sent back to back, the presses must land where each one's motion put the pointer.
TEST_F(HarnessTest, FakeClicksLandWhereThePointerWasSent) {
  Display* d = session_->display();
  const Window mine = open_window("harness fake input", 0xFFFFFF);
  ASSERT_TRUE(find_window_by_title(d, "harness fake input", kStartTimeout));
  const RootPoint origin = client_origin(d, mine);
  // Three distinct points, so a press that lands at the previous position shows as a mismatch.
  const RootPoint targets[] = {{5, 7}, {40, 25}, {12, 3}};
  for (const RootPoint& at : targets) {
    fake_click(*session_, {origin.x + at.x, origin.y + at.y});
  }
  std::vector<RootPoint> pressed;
  wait_until(kActionTimeout, [&] {
    while (XPending(d) > 0) {
      XEvent event;
      XNextEvent(d, &event);
      if (event.type == ButtonPress) {
        pressed.push_back({event.xbutton.x, event.xbutton.y});
      }
    }
    return pressed.size() >= std::size(targets);
  });
  // Catches surplus presses as well as missing ones, and keeps the loop's index within targets.
  ASSERT_EQ(pressed.size(), std::size(targets));
  for (std::size_t i = 0; i < pressed.size(); ++i) {
    EXPECT_EQ(pressed[i].x, targets[i].x) << "click " << i;
    EXPECT_EQ(pressed[i].y, targets[i].y) << "click " << i;
  }
  XDestroyWindow(d, mine);
}

TEST(HarnessProcessTest, ReportsStatusAndSignal) {
  ChildProcess ok(SpawnOptions({"sh", "-c", "echo hello >&2; exit 3"}));
  const std::optional<ExitStatus> status = ok.wait_exit(kStartTimeout);
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 3);
  EXPECT_EQ(ok.stderr_text(), "hello\n");

  ChildProcess sleeper(SpawnOptions({"sleep", "30"}));
  EXPECT_FALSE(sleeper.wait_exit(std::chrono::milliseconds(50)));
  sleeper.stop();
  const std::optional<ExitStatus> stopped = sleeper.wait_exit(std::chrono::milliseconds(0));
  ASSERT_TRUE(stopped);
  EXPECT_FALSE(stopped->exited);
  EXPECT_EQ(stopped->signal, SIGTERM);
}

#ifdef TOLVENAR_LEAKING_PROGRAM
// A sanitized child's list of the leak suppressions it used is not on the stderr a test
// reads as the child's words; a leak of its own is still said there and still fails it.
TEST(HarnessProcessTest, ASanitizedChildSaysItsLeaksButNotItsSuppressions) {
  struct Case {
    const char* leak;
    bool fails;
  };
  for (const Case& leak : {Case{"suppressed", false}, Case{"reported", true}}) {
    SCOPED_TRACE(leak.leak);
    ChildProcess child(SpawnOptions({TOLVENAR_LEAKING_PROGRAM, leak.leak}));
    const std::optional<ExitStatus> status = child.wait_exit(kStartTimeout);
    ASSERT_TRUE(status);
    EXPECT_EQ(!status->success(), leak.fails) << status->describe();
    if (leak.fails) {
      EXPECT_NE(child.stderr_text().find("ERROR: LeakSanitizer: detected memory leaks"),
                std::string::npos)
          << child.stderr_text();
    } else {
      EXPECT_EQ(child.stderr_text(), "");
    }
  }
}
#endif

// Ending the bus ends what the bus started, and never a process of the test's own that is
// only named like one of the bus's.
TEST(HarnessProcessTest, TheBusEndsOnlyWhatItStarted) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("tolvenar-bus-names-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  std::vector<ChildProcess> own;
  for (const char* name : {"at-spi-bus-launcher", "dbus-daemon"}) {
    const std::filesystem::path alias = folder / name;
    std::filesystem::create_symlink("/bin/sleep", alias);  // the process takes the link's name
    own.emplace_back(SpawnOptions({alias.string(), "60"}));
  }
  {
    XSession session;
    const AccessibilityBus bus(session);
  }
  // Read from /proc, not waited for: a process the bus ended it may also have reaped.
  const auto running = [](pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string id;
    std::string name;
    char state = 'X';
    stat >> id >> name >> state;
    return stat && state != 'Z' && state != 'X';
  };
  for (ChildProcess& child : own) {
    EXPECT_TRUE(running(child.pid())) << "the bus ended the test's own process " << child.pid();
    child.stop();
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace tolvenar::testing
