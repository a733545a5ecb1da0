// The program as a new user first meets it: started on a server of its own with no window
// manager, its credits shown with one click on NFO and the window closed. Writes the credits'
// area as a PPM, for comparison with the same picture from another machine, and fails when the
// program says anything on stderr or does not end with status 0.
// Usage: new_user_check PROGRAM CREDITS.ppm
#include "chart_watch.h"
#include "launcher.h"
#include "wait.h"
#include "x_session.h"
#include "x_window.h"

// After the harness: Xlib's macros.
#include <X11/Xlib.h>

#include <cstdio>
#include <exception>
#include <optional>
#include <string>

namespace tolvenar::testing {
namespace {

int fail(const std::string& why) {
  std::fprintf(stderr, "new_user_check: %s\n", why.c_str());
  return 1;
}

int check(const std::string& program_path, const std::string& credits_path) {
  XSession session(XSessionOptions{.window_manager = false});
  NativeLauncher started(program_path);
  Program program = started.start(session, session.dpi());
  const ChartView chart(session.dpi());
  const std::optional<Window> window = wait_for_chart_window(session, chart, kStartTimeout);
  if (!window) {
    return fail("no chart window; the program said: " + program.stderr_text());
  }
  const std::optional<RgbaImage> credits =
      capture_info_view(session, *window, chart, kStartTimeout);
  if (!credits) {
    return fail("the credits never settled; the program said: " + program.stderr_text());
  }
  save_ppm(*credits, credits_path);
  send_delete_window(session.display(), *window);
  const std::optional<ExitStatus> status = program.wait_exit(kStartTimeout);
  if (!status) {
    return fail("still running after its window was closed");
  }
  if (!status->success()) {
    return fail("ended: " + status->describe());
  }
  if (!program.stderr_text().empty()) {
    return fail("the program said: " + program.stderr_text());
  }
  return 0;
}

}  // namespace
}  // namespace tolvenar::testing

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: new_user_check PROGRAM CREDITS.ppm\n");
    return 2;
  }
  try {
    return tolvenar::testing::check(argv[1], argv[2]);
  } catch (const std::exception& error) {
    return tolvenar::testing::fail(error.what());
  }
}
