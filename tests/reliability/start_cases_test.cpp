// Starts in a hostile setting. Each ends either with a working window, which closes with
// status 0 and nothing said, or with exactly one line of ours and status 1: never with a
// library's text, an abort or a hang. The settings are made on cue, not by chance: a window
// manager killed before the start, and a preloaded shim that refuses every new thread or
// shuts the connection to the display at a chosen call of the start.
#include <gtest/gtest.h>

#include "chart_watch.h"
#include "launcher.h"
#include "process.h"
#include "scratch_folder.h"
#include "wait.h"
#include "x_session.h"
#include "x_window.h"

// After gtest: Xlib's macros would break its headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tolvenar::testing {
namespace {

enum class Setting {
  dead_window_manager,    // killed: the root still names its check window, which is gone
  no_threads,             // every new thread refused (EAGAIN), as by a seccomp filter
  process_limit,          // a user with a limit of one process: the program itself
  connection_cut,         // the connection shut at `cut_at`
  authorization_refused,  // the server takes no local client without a key
};

struct StartCase {
  const char* name;
  Setting setting;
  const char* cut_at;    // the shim's NAME[:N]
  const char* one_line;  // what the line says after "tolvenar: "; null: a working window
};

// Failure messages name the case, not its bytes.
void PrintTo(const StartCase& start, std::ostream* out) { *out << start.name; }

constexpr const char* kLost = "lost the connection to display :N";

const StartCase kCases[] = {
    {"DeadWindowManager", Setting::dead_window_manager, nullptr, nullptr},
    {"NoThreadCanBeCreated", Setting::no_threads, nullptr, nullptr},
    {"NoThreadUnderAProcessLimit", Setting::process_limit, nullptr, nullptr},
    // As soon as it is made, before the X library's own first requests.
    {"CutWhileConnecting", Setting::connection_cut, "xcb_connect_to_display_with_auth_info", kLost},
    // Right after the connection is made, before the program's first request.
    {"CutAfterConnecting", Setting::connection_cut, "XOpenDisplay", kLost},
    // The toolkit's atoms, asked for before the toolkit takes the display over.
    {"CutAtTheToolkitsAtoms", Setting::connection_cut, "XInternAtoms", kLost},
    {"CutAtTheFirstPropertyRead", Setting::connection_cut, "XGetWindowProperty", kLost},
    {"CutAtTheFrameProbe", Setting::connection_cut, "XCreateWindow:1", kLost},
    {"CutAtTheWindowsCreation", Setting::connection_cut, "XCreateWindow:2", kLost},
    {"CutAtTheWindowsMapping", Setting::connection_cut, "XMapWindow", kLost},
    {"CutAtTheFlushAfterShowing", Setting::connection_cut, "XFlush", kLost},
    {"AuthorizationRefused", Setting::authorization_refused, nullptr,
     "cannot open display :N: the X server refused the connection (Authorization required"},
};

// The window the root names as the window manager's check window, if any.
std::optional<Window> named_check_window(Display* display) {
  return window_id_property(display, DefaultRootWindow(display), "_NET_SUPPORTING_WM_CHECK");
}

bool window_exists(Display* display, Window window) {
  XWindowAttributes attributes{};
  return XGetWindowAttributes(display, window, &attributes) != 0;  // BadWindow is ignored
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
  return text;
}

#ifdef TOLVENAR_PROGRAM_SANITIZED
// The sanitizers' options as the test has them, with one more, which wins over an earlier one.
std::string with_option(const char* variable, const char* option) {
  const char* options = std::getenv(variable);
  return std::string(options != nullptr ? options : "") + ":" + option;
}
#endif

class StartCases : public ::testing::TestWithParam<StartCase> {};

INSTANTIATE_TEST_SUITE_P(Hostile, StartCases, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<StartCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

TEST_P(StartCases, EndWithAWorkingWindowOrOneLineOfOurs) {
  if (!native_launcher()) {
    GTEST_SKIP() << "the shim and the settings are the Linux program's";
  }
  const StartCase& start = GetParam();
  XSession session;
  Display* display = session.display();
  Environment environment = session.environment();
#ifdef TOLVENAR_PROGRAM_SANITIZED
  // The leak checker's list of the suppressions it used is no word of the program's.
  environment.emplace_back("LSAN_OPTIONS", with_option("LSAN_OPTIONS", "print_suppressions=0"));
#endif
  switch (start.setting) {
    case Setting::dead_window_manager: {
      const std::optional<Window> check = named_check_window(display);
      ASSERT_TRUE(check) << "openbox named no check window";
      session.signal_window_manager(SIGKILL);
      ASSERT_TRUE(wait_until(kActionTimeout, [&] { return !window_exists(display, *check); }))
          << "the killed window manager's check window is still there";
      ASSERT_EQ(named_check_window(display), check) << "the root no longer names it";
      break;
    }
    case Setting::process_limit:
      break;
    case Setting::no_threads:
      environment.emplace_back("LD_PRELOAD", TOLVENAR_START_SHIM);
      environment.emplace_back("TOLVENAR_SHIM_NO_THREADS", "1");
      break;
    case Setting::connection_cut:
      environment.emplace_back("LD_PRELOAD", TOLVENAR_START_SHIM);
      environment.emplace_back("TOLVENAR_SHIM_CUT_AT", start.cut_at);
      break;
    case Setting::authorization_refused:
      // This side's connection, made before, stays.
      run_command(SpawnOptions({"xhost", "-local:"}, session.environment()));
      break;
  }
  std::vector<std::string> command{e2e_options().program};
  std::optional<ScratchFolder> copy_folder;
  if (start.setting == Setting::process_limit) {
    command.insert(command.begin(), {"prlimit", "--nproc=1", "--"});
    // The limit holds for an ordinary user alone, who may not reach the build tree (a clone
    // under root's home, say): that user runs a copy of the program from a folder of its own.
    if (geteuid() == 0) {
      namespace fs = std::filesystem;
      copy_folder.emplace("start-case");
      const fs::path copy = copy_folder->path() / "tolvenar";
      fs::copy_file(e2e_options().program, copy);
      fs::permissions(copy_folder->path(), fs::perms::others_read | fs::perms::others_exec,
                      fs::perm_options::add);
      fs::permissions(copy, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
      command.back() = copy.string();
      command.insert(command.begin(),
                     {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"});
    }
#ifdef TOLVENAR_PROGRAM_SANITIZED
    // The leak check at the end needs a thread of its own, which the limit refuses too.
    environment.emplace_back("ASAN_OPTIONS", with_option("ASAN_OPTIONS", "detect_leaks=0"));
#endif
  }
  Program program(ChildProcess(SpawnOptions(command, environment)));

  if (start.one_line == nullptr) {
    ChartView chart(session.dpi());
    const std::optional<Window> window = wait_for_chart_window(session, chart, kStartTimeout);
    ASSERT_TRUE(window) << "no chart window; said: " << program.stderr_text();
    ASSERT_TRUE(
        click_and_wait(session, *window, chart, "Command2", ChartAtStart::no, kActionTimeout))
        << "DOWN did not move the chart";
    send_delete_window(display, *window);
    const std::optional<ExitStatus> status = program.wait_exit(kStartTimeout);
    ASSERT_TRUE(status) << "still running after the window was closed";
    EXPECT_TRUE(status->success()) << status->describe();
    EXPECT_EQ(program.stderr_text(), "");
    return;
  }
  const std::optional<ExitStatus> status = program.wait_exit(kStartTimeout);
  ASSERT_TRUE(status) << "still running; said: " << program.stderr_text();
  EXPECT_TRUE(status->exited) << status->describe();
  EXPECT_EQ(status->code, 1) << status->describe();
  const std::string said = program.stderr_text();
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_TRUE(said.ends_with("\n")) << said;
  const std::string expected =
      "tolvenar: " + replace_all(start.one_line, ":N", session.display_name());
  EXPECT_TRUE(said.starts_with(expected)) << said;
}

}  // namespace
}  // namespace tolvenar::testing
