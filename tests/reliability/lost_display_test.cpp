// The X server going away under the running program: it ends at once, by itself, with one
// line saying why.
#include <gtest/gtest.h>

#include "chart_watch.h"
#include "launcher.h"
#include "wait.h"
#include "x_session.h"

#include <algorithm>
#include <chrono>
#include <string>

namespace tolvenar::testing {
namespace {

TEST(LostDisplay, ProgramEndsWithinASecondWithOneLineAndAFailureStatus) {
  XSession session;
  const ChartView chart(session.dpi());
  Program program = launcher().start(session, session.dpi());
  ASSERT_TRUE(wait_for_chart_window(session, chart, kStartTimeout));

  session.kill_server();
  const auto killed = std::chrono::steady_clock::now();
  const std::optional<ExitStatus> status = program.wait_exit(std::chrono::milliseconds(1000));
  ASSERT_TRUE(status) << "still running 1 s after the X server went away";
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - killed);

  // Ended by itself (not by a signal, so no core dump) and not with success.
  EXPECT_TRUE(status->exited) << status->describe();
  EXPECT_NE(status->code, 0) << status->describe();
  const std::string message = program.stderr_text();
  ASSERT_FALSE(message.empty()) << "nothing on stderr";
  EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
  EXPECT_EQ(message.back(), '\n') << message;
  std::printf("lost display: ended after %lld ms, %s, said: %s",
              static_cast<long long>(took.count()), status->describe().c_str(), message.c_str());
}

}  // namespace
}  // namespace tolvenar::testing
