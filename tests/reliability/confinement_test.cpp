// The program's confinement, proved with a project whose handler tries every kind of change
// to the file system in a folder of the test's own: each attempt is refused, the folder stays
// as it was, and the window goes on answering clicks.
#include <gtest/gtest.h>

#include "chart_watch.h"
#include "process.h"
#include "scratch_folder.h"
#include "wait.h"
#include "x_session.h"
#include "x_window.h"

#include <linux/landlock.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

namespace tolvenar::testing {
namespace {

namespace fs = std::filesystem;

bool kernel_has_landlock() {
  return syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION) >= 1;
}

constexpr const char* kKeptContent = "kept\n";

std::string listing(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  std::string text;
  for (const std::string& name : names) {
    text += name + "\n";
  }
  return text;
}

TEST(Confinement, NoFileCanBeChangedAndTheWindowKeepsWorking) {
  if (!kernel_has_landlock()) {
    GTEST_SKIP() << "this kernel has no Landlock; the program runs unconfined here";
  }
  const ScratchFolder folder("confinement");
  std::ofstream(folder.path() / "existing") << kKeptContent;
  XSession session;
  ChartView chart(session.dpi());
  Environment environment = session.environment();
  environment.emplace_back("TOLVENAR_TEST_FOLDER", folder.path().string());
  ChildProcess program(SpawnOptions({TOLVENAR_FILE_WRITER_PROGRAM}, environment));
  const std::optional<Window> window = wait_for_chart_window(session, chart, kStartTimeout);
  ASSERT_TRUE(window) << program.stderr_text();

  click_once(session, *window, chart.centre_of("Command1"));
  const std::string expected =
      "create: Permission denied\n"
      "write: Permission denied\n"
      "truncate: Permission denied\n"
      "mkdir: Permission denied\n"
      "symlink: Permission denied\n"
      "rename: Permission denied\n"
      "unlink: Permission denied\n";
  std::string said;
  ASSERT_TRUE(wait_until(kActionTimeout,
                         [&] {
                           said = program.stderr_text();
                           return std::count(said.begin(), said.end(), '\n') >= 7;
                         }))
      << "the handler reported only: " << said;
  EXPECT_EQ(said, expected);
  EXPECT_EQ(listing(folder.path()), "existing\n");
  EXPECT_EQ(read_text(folder.path() / "existing"), kKeptContent);

  // The refusals cost the program nothing: it still moves the chart.
  EXPECT_TRUE(click_and_wait(session, *window, chart, "Command2", ChartAtStart::no, kActionTimeout))
      << "DOWN did not move the chart after the refused changes";
  request_close(session.display(), *window);
  const std::optional<ExitStatus> status = program.wait_exit(kStartTimeout);
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->success()) << status->describe();
}

}  // namespace
}  // namespace tolvenar::testing
