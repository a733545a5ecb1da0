#include "input.h"

#include "process.h"
#include "wait.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <functional>
#include <stdexcept>

namespace tolvenar::testing {

namespace {

struct PointerState {
  int x = 0;
  int y = 0;
  unsigned buttons = 0;  // Button1Mask and the like
  bool button_down = false;
};

PointerState pointer_state(Display* d) {
  Window root = 0;
  Window child = 0;
  PointerState state;
  int window_x = 0;
  int window_y = 0;
  unsigned mask = 0;
  XQueryPointer(d, DefaultRootWindow(d), &root, &child, &state.x, &state.y, &window_x, &window_y,
                &mask);
  state.buttons = mask & (Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask);
  state.button_down = (mask & Button1Mask) != 0;
  return state;
}

void wait_for_pointer(Display* d, const char* step,
                      const std::function<bool(const PointerState&)>& done) {
  // A round trip each time, without sleeping: the server answers within microseconds.
  const auto deadline = std::chrono::steady_clock::now() + kActionTimeout;
  while (!done(pointer_state(d))) {
    if (std::chrono::steady_clock::now() >= deadline) {
      throw std::runtime_error(std::string("the X server did not take the fake ") + step);
    }
  }
}

void xdotool(const XSession& session, std::vector<std::string> args) {
  args.insert(args.begin(), "xdotool");
  run_command(SpawnOptions(std::move(args), session.environment()));
}

// One press and release of `button` through the test extension, each taken by the server
// before the next step.
void press_and_release(Display* d, int button) {
  const unsigned mask = Button1Mask << (button - 1);
  XTestFakeButtonEvent(d, static_cast<unsigned>(button), True, CurrentTime);
  wait_for_pointer(d, "press", [&](const PointerState& p) { return (p.buttons & mask) != 0; });
  XTestFakeButtonEvent(d, static_cast<unsigned>(button), False, CurrentTime);
  wait_for_pointer(d, "release", [&](const PointerState& p) { return (p.buttons & mask) == 0; });
}

}  // namespace

void click_at(const XSession& session, Window window, int x, int y, int count, int button) {
  const RootPoint origin = client_origin(session.display(), window);
  const RootPoint where{origin.x + x, origin.y + y};
  // No --sync: it waits for motion, and there is none when the pointer is already there.
  xdotool(session, {"mousemove", std::to_string(where.x), std::to_string(where.y)});
  Display* d = session.display();
  wait_for_pointer(d, "move",
                   [&](const PointerState& p) { return p.x == where.x && p.y == where.y; });
  // One click at a time, each press and release taken by the server before the next, as a
  // person's clicks are. The window manager holds every press in a client's window for its
  // own click-to-focus binding and then hands it on; under load, a burst sent while it held
  // one lost a whole click on the way (the program never received that press).
  for (int i = 0; i < count; ++i) press_and_release(d, button);
}

void press_keys(const XSession& session, const std::vector<std::string>& keys) {
  std::vector<std::string> args{"key", "--delay", "15"};
  args.insert(args.end(), keys.begin(), keys.end());
  xdotool(session, std::move(args));
}

void minimise(const XSession& session, Window window) {
  xdotool(session, {"windowminimize", "--sync", std::to_string(window)});
}

void restore(const XSession& session, Window window) {
  xdotool(session, {"windowactivate", "--sync", std::to_string(window)});
}

void fake_motion(const XSession& session, RootPoint where) {
  Display* d = session.display();
  XTestFakeMotionEvent(d, -1, where.x, where.y, CurrentTime);
  wait_for_pointer(d, "motion",
                   [&](const PointerState& p) { return p.x == where.x && p.y == where.y; });
}

void fake_button_click(const XSession& session) { press_and_release(session.display(), 1); }

void fake_button(const XSession& session, bool down) {
  Display* d = session.display();
  XTestFakeButtonEvent(d, 1, down ? True : False, CurrentTime);
  wait_for_pointer(d, down ? "press" : "release",
                   [&](const PointerState& p) { return p.button_down == down; });
}

void fake_click(const XSession& session, RootPoint where) {
  fake_motion(session, where);
  fake_button_click(session);
}

}  // namespace tolvenar::testing
