// A start that fails in the toolkit says so as the program's own start-up failures do: one
// line, "tolvenar: " and the reason, and status 1.
#include <gtest/gtest.h>

#include "launcher.h"
#include "wait.h"
#include "x_session.h"

#include <algorithm>
#include <optional>
#include <string>

namespace tolvenar::testing {
namespace {

TEST(StartFailure, NoFontsAtAllIsOneLineOfOursAndStatusOne) {
  if (!native_launcher()) {
    GTEST_SKIP() << "the font configuration is the Linux program's";
  }
  XSession session;
  Environment environment = session.environment();
  environment.emplace_back("FONTCONFIG_FILE", TOLVENAR_NO_FONTS_CONFIG);
  Program program(ChildProcess(SpawnOptions({e2e_options().program}, environment)));
  const std::optional<ExitStatus> status = program.wait_exit(kStartTimeout);
  ASSERT_TRUE(status) << "still running without a single font";
  EXPECT_TRUE(status->exited) << status->describe();
  EXPECT_EQ(status->code, 1) << status->describe();
  const std::string message = program.stderr_text();
  EXPECT_TRUE(message.starts_with("tolvenar: ")) << message;
  EXPECT_NE(message.find("fonts"), std::string::npos) << message;
  EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
  EXPECT_TRUE(message.ends_with("\n")) << message;
}

}  // namespace
}  // namespace tolvenar::testing
