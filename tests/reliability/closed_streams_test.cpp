// Started with one of its standard streams closed, as a service manager or a launcher may
// start it, while a library prints a warning: the program still shows its window and takes
// clicks, and the closed stream is /dev/null, not the X connection.
#include <gtest/gtest.h>

#include "driven_program.h"
#include "launcher.h"
#include "x_session.h"

#include <unistd.h>

#include <array>
#include <filesystem>
#include <ostream>
#include <string>

namespace tolvenar::testing {
namespace {

struct ClosedStream {
  int descriptor = 0;
  const char* name = "";
  const char* redirection = "";  // what the shell does to close it
};

constexpr std::array kClosedStreams = {
    ClosedStream{STDIN_FILENO, "Stdin", "<&-"},
    ClosedStream{STDOUT_FILENO, "Stdout", ">&-"},
    ClosedStream{STDERR_FILENO, "Stderr", "2>&-"},
};

// gtest's own listing and failure messages show the stream by this, instead of a dump of the
// struct's bytes (pointers included).
void PrintTo(const ClosedStream& closed, std::ostream* out) { *out << closed.name; }

class ClosedStreamTest : public ::testing::TestWithParam<ClosedStream> {};

INSTANTIATE_TEST_SUITE_P(Each, ClosedStreamTest, ::testing::ValuesIn(kClosedStreams),
                         [](const ::testing::TestParamInfo<ClosedStream>& param_info) {
                           return std::string(param_info.param.name);
                         });

TEST_P(ClosedStreamTest, WindowAppearsAndTakesClicksWhileALibraryWarns) {
  if (!native_launcher()) {
    GTEST_SKIP() << "standard streams are the Linux program's";
  }
  const ClosedStream& closed = GetParam();
  XSession session;
  Environment environment = session.environment();
  // An empty font configuration: fontconfig warns on stderr twice and carries on.
  environment.emplace_back("FONTCONFIG_FILE", "/dev/null");
  const std::string command = std::string("exec \"$0\" ") + closed.redirection;
  DrivenProgram driven(session, Program(ChildProcess(SpawnOptions(
                                    {"sh", "-c", command, e2e_options().program}, environment))));

  ASSERT_EQ(driven.wait_for_start(), "") << driven.program().stderr_text();
  const std::string target = "/proc/" + std::to_string(driven.program().pid()) + "/fd/" +
                             std::to_string(closed.descriptor);
  EXPECT_EQ(std::filesystem::read_symlink(target).string(), "/dev/null");
  EXPECT_EQ(driven.click("Command2"), "");
  EXPECT_EQ(driven.click("Command3"), "");
  EXPECT_EQ(driven.click("Command3"), "");
  EXPECT_EQ(driven.click("Command1"), "");
  if (closed.descriptor != STDERR_FILENO) {
    // The warning this test relies on was given.
    EXPECT_NE(driven.program().stderr_text().find("Fontconfig"), std::string::npos)
        << driven.program().stderr_text();
  }
  EXPECT_TRUE(driven.program().running());
}

}  // namespace
}  // namespace tolvenar::testing
