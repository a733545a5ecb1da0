// One ordinary session traced system call by system call, as a new user would run it: a fresh
// and empty HOME, no XDG folders set. The program keeps no settings and writes nothing, so
// the trace holds no call that creates, opens for writing, truncates, renames, links or
// removes a file, successful or not.
//
// Run as root, as here, a write to a system-wide file would succeed and is the case that
// matters most; run as another user such a write would be refused by the file's permissions,
// but the attempt still shows in the trace and fails the test just the same.
#include <gtest/gtest.h>

#include "chart_watch.h"
#include "launcher.h"
#include "process.h"
#include "scratch_folder.h"
#include "wait.h"
#include "x_session.h"
#include "x_window.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace tolvenar::testing {
namespace {

// Calls that change the file system whatever their arguments.
constexpr std::string_view kChangingCalls[] = {
    "creat",     "mkdir",       "mkdirat",      "rmdir",     "unlink",    "unlinkat",  "rename",
    "renameat",  "renameat2",   "link",         "linkat",    "symlink",   "symlinkat", "mknod",
    "mknodat",   "truncate",    "ftruncate",    "fallocate", "chmod",     "fchmodat",  "chown",
    "lchown",    "fchownat",    "utime",        "utimes",    "utimensat", "futimesat", "setxattr",
    "lsetxattr", "removexattr", "lremovexattr",
};
// Opening calls, and the flags that make an open a change.
constexpr std::string_view kOpeningCalls[] = {"open", "openat", "openat2"};
constexpr std::string_view kChangingFlags[] = {"O_WRONLY", "O_RDWR", "O_CREAT", "O_TRUNC",
                                               "O_TMPFILE"};

// The call's name in a line of `strace -f` output: "PID name(args) = result".
std::string_view call_name(std::string_view line) {
  const std::size_t start = line.find(' ');
  const std::size_t open = line.find('(');
  if (start == std::string_view::npos || open == std::string_view::npos || open < start) {
    return {};
  }
  return line.substr(start + 1, open - start - 1);
}

bool changes_files(std::string_view line) {
  const std::string_view name = call_name(line);
  auto is = [&](std::string_view call) { return call == name; };
  if (std::any_of(std::begin(kChangingCalls), std::end(kChangingCalls), is)) {
    return true;
  }
  return std::any_of(std::begin(kOpeningCalls), std::end(kOpeningCalls), is) &&
         std::any_of(std::begin(kChangingFlags), std::end(kChangingFlags),
                     [&](std::string_view flag) { return line.find(flag) != line.npos; });
}

TEST(TracedRun, SessionCreatesWritesRenamesAndRemovesNoFile) {
  const ScratchFolder scratch("traced-run");
  const std::filesystem::path home = scratch.path() / "home";
  const std::filesystem::path trace = scratch.path() / "trace";
  std::filesystem::create_directory(home);
  XSession session;
  const ChartView chart(session.dpi());
  Environment environment = session.environment();
  environment.emplace_back("HOME", home.string());
  SpawnOptions spawn({"strace", "-f", "-qq", "-o", trace.string(), "-e",
                      "trace=%file,ftruncate,fallocate", "--", e2e_options().program},
                     environment);
  spawn.unset_env = {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"};
  ChildProcess traced(spawn);

  const std::optional<Window> window = wait_for_chart_window(session, chart, kStartTimeout);
  ASSERT_TRUE(window) << traced.stderr_text();
  auto click = [&](const char* element, ChartAtStart expected) {
    return click_and_wait(session, *window, chart, element, expected, kActionTimeout);
  };
  ASSERT_TRUE(click("Command3", ChartAtStart::no)) << "NFO did not hide the chart";
  ASSERT_TRUE(click("Command3", ChartAtStart::yes)) << "NFO did not bring the chart back";
  ASSERT_TRUE(click("Command2", ChartAtStart::no)) << "DOWN did not move the chart";
  ASSERT_TRUE(click("Command1", ChartAtStart::yes)) << "UP did not bring it back";
  request_close(session.display(), *window);
  const std::optional<ExitStatus> status = traced.wait_exit(kStartTimeout);
  ASSERT_TRUE(status) << "the program did not end after the close";
  EXPECT_TRUE(status->success()) << status->describe() << "\n" << traced.stderr_text();

  std::ifstream lines(trace);
  std::string changes;
  int calls = 0;
  for (std::string line; std::getline(lines, line); ++calls) {
    if (changes_files(line)) {
      changes += line + "\n";
    }
  }
  EXPECT_GT(calls, 0) << "the trace is empty";
  EXPECT_EQ(changes, "");
  EXPECT_TRUE(std::filesystem::is_empty(home)) << "something was put in HOME";
  std::printf("traced as %s: %d file calls, none of them a change\n",
              geteuid() == 0 ? "root" : "an ordinary user", calls);
}

}  // namespace
}  // namespace tolvenar::testing
