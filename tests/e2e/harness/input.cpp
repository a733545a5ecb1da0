#include "input.h"

#include "process.h"
#include "x_window.h"

namespace tolvenar::testing {

namespace {

void xdotool(const XSession& session, std::vector<std::string> args) {
  args.insert(args.begin(), "xdotool");
  run_command(SpawnOptions(std::move(args), session.environment()));
}

}  // namespace

void click_at(const XSession& session, Window window, int x, int y, int count, int button) {
  const RootPoint origin = client_origin(session.display(), window);
  // No --sync: it waits for motion, and there is none when the pointer is already there.
  // The test extension delivers the move before the clicks all the same. A pause between
  // clicks keeps them separate presses.
  xdotool(session,
          {"mousemove", std::to_string(origin.x + x), std::to_string(origin.y + y), "click",
           "--repeat", std::to_string(count), "--delay", "15", std::to_string(button)});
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

}  // namespace tolvenar::testing
