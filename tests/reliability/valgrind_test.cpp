// One session of the program under valgrind's memcheck: start, DOWN, UP, NFO, NFO, close by
// the window manager. No invalid read or write, no use of an undefined value, no definitely
// lost block outside the suppressed one-time allocations of the X libraries.
#include <gtest/gtest.h>

#include "chart_watch.h"
#include "launcher.h"
#include "process.h"
#include "scratch_folder.h"
#include "x_session.h"
#include "x_window.h"

#include <chrono>
#include <sstream>
#include <string>

namespace tolvenar::testing {
namespace {

// memcheck runs the program some 20 to 50 times slower than it runs natively.
constexpr auto kSlowTimeout = std::chrono::milliseconds(90000);
constexpr int kMemcheckFailure = 97;

// The lines of memcheck's closing summary, for the test's output.
std::string summary_of(const std::string& log) {
  std::istringstream lines(log);
  std::string out;
  for (std::string line; std::getline(lines, line);) {
    for (const char* key : {"definitely lost:", "indirectly lost:", "possibly lost:",
                            "still reachable:", "suppressed:", "ERROR SUMMARY:"}) {
      if (line.find(key) != std::string::npos) out += line + "\n";
    }
  }
  return out;
}

TEST(Valgrind, SessionHasNoMemoryErrorsAndLosesNoBlock) {
  const std::string log_path = TOLVENAR_VALGRIND_LOG;
  XSession session;
  ChartView chart(session.dpi());
  ChildProcess program(SpawnOptions(
      {"valgrind", "--tool=memcheck", "--error-exitcode=" + std::to_string(kMemcheckFailure),
       "--leak-check=full", "--show-leak-kinds=definite", "--errors-for-leak-kinds=definite",
       "--num-callers=40", std::string("--suppressions=").append(TOLVENAR_VALGRIND_SUPPRESSIONS),
       "--gen-suppressions=all", "--log-file=" + log_path, e2e_options().program},
      session.environment()));

  const std::optional<Window> window = wait_for_chart_window(session, chart, kSlowTimeout);
  ASSERT_TRUE(window) << "no window showing the chart under valgrind\n" << read_text(log_path);
  Display* d = session.display();
  auto click = [&](const char* element, ChartAtStart expected) {
    return click_and_wait(session, *window, chart, element, expected, kSlowTimeout);
  };
  // Each click is answered before the next: every handler and every repaint runs.
  EXPECT_TRUE(click("Command2", ChartAtStart::no)) << "DOWN did not move the chart";
  EXPECT_TRUE(click("Command1", ChartAtStart::yes)) << "UP did not bring it back";
  EXPECT_TRUE(click("Command3", ChartAtStart::no)) << "NFO did not hide the chart";
  EXPECT_TRUE(click("Command3", ChartAtStart::yes)) << "NFO did not bring the chart back";

  request_close(d, *window);
  const std::optional<ExitStatus> status = program.wait_exit(kSlowTimeout);
  ASSERT_TRUE(status) << "the program did not end after the close";
  const std::string log = read_text(log_path);
  std::printf("memcheck:\n%s", summary_of(log).c_str());
  EXPECT_TRUE(status->success()) << status->describe() << " (" << kMemcheckFailure
                                 << ": memcheck found errors)\n"
                                 << log;
}

}  // namespace
}  // namespace tolvenar::testing
