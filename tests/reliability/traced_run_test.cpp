// Sessions traced system call by system call, as a new user would run them: a fresh HOME, no
// XDG folders set. The program keeps no settings and writes no file of its own.
//
// With the system's font caches current, the trace holds no call that creates, opens for
// writing, truncates, renames, links or removes a file, successful or not. Run as root, as
// here, a write to a system-wide file would succeed and is the case that matters most; run
// as another user such a write would be refused by the file's permissions, but the attempt
// still shows in the trace and fails the test just the same.
//
// A font of the person's own that no cache knows yet is fontconfig's to cache, as for every
// program that uses fonts: the first start may write fontconfig's cache files, in the user's
// cache folder and nowhere else, without a word on stderr, and the next start finds them and
// neither writes nor reads the font again.
#include <gtest/gtest.h>

#include "chart_watch.h"
#include "launcher.h"
#include "process.h"
#include "scratch_folder.h"
#include "wait.h"
#include "x_session.h"
#include "x_window.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// The call's name in a line of `strace -f` output: "PID name(args) = result", the PID padded
// with spaces to five places.
std::string_view call_name(std::string_view line) {
  const std::size_t start = line.find_first_not_of(' ', line.find(' '));
  const std::size_t open = line.find('(');
  if (start == std::string_view::npos || open == std::string_view::npos || open < start) {
    return {};
  }
  return line.substr(start, open - start);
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

// The trace's calls one a line: where threads' calls cross, strace ends a call's line at
// "<unfinished ...>" and gives its result later on a "<... name resumed>" line of its own.
std::vector<std::string> whole_calls(std::istream& trace) {
  constexpr std::string_view kUnfinished = " <unfinished ...>";
  constexpr std::string_view kResumed = " resumed>";
  std::vector<std::string> calls;
  std::map<std::string, std::string> begun;  // by PID
  for (std::string line; std::getline(trace, line);) {
    const std::string pid = line.substr(0, line.find(' '));
    if (line.ends_with(kUnfinished)) {
      begun[pid] = line.substr(0, line.size() - kUnfinished.size());
      continue;
    }
    const std::size_t resumed = line.find(kResumed);
    if (resumed != std::string::npos && begun.contains(pid)) {
      line = begun[pid] + line.substr(resumed + kResumed.size());
      begun.erase(pid);
    }
    calls.push_back(std::move(line));
  }
  for (auto& [pid, call] : begun) {
    calls.push_back(std::move(call));  // never resumed: the process ended in it
  }
  return calls;
}

// A call that failed changed nothing: its result is -1 and an error's name.
// strace pads the result of a resumed call to a column: ")             = -1 ENOENT".
bool failed(std::string_view call) {
  for (std::size_t at = call.find("= -1 "); at != std::string_view::npos;
       at = call.find("= -1 ", at + 1)) {
    std::size_t before = at;
    while (before > 0 && call[before - 1] == ' ') {
      --before;
    }
    if (before < at && before > 0 && call[before - 1] == ')') {
      return true;
    }
  }
  return false;
}

// The paths a line of `strace -y` output names: its quoted arguments, and the files its
// descriptors stand for.
std::vector<std::string_view> named_paths(std::string_view line) {
  std::vector<std::string_view> paths;
  std::string_view cwd;  // what AT_FDCWD stands for, named with it
  if (const std::size_t at = line.find("AT_FDCWD<"); at != std::string_view::npos) {
    cwd = line.substr(at + 9, line.find('>', at) - at - 9);
  }
  for (const auto& [open, close] : {std::pair{'"', '"'}, std::pair{'<', '>'}}) {
    for (std::size_t at = line.find(open); at != std::string_view::npos;) {
      const std::size_t end = line.find(close, at + 1);
      if (end == std::string_view::npos) {
        break;
      }
      const std::string_view inside = line.substr(at + 1, end - at - 1);
      if (inside.starts_with('/') && inside.data() != cwd.data()) {
        paths.push_back(inside);
      }
      at = line.find(open, end + 1);
    }
  }
  return paths;
}

struct TracedSession {
  std::vector<std::string> lines;  // the whole trace
  std::string changes;             // the lines that change files, one a line
  std::string said;                // stderr
};

// Starts the program under strace with `home` for HOME, as `user` (a user id) when the test
// runs as root, waits for the chart, lets `use` work the window, closes it and reads back
// the trace.
TracedSession traced_session(const std::filesystem::path& home, const std::filesystem::path& trace,
                             const std::optional<uid_t>& user,
                             const std::function<void(XSession&, Window, ChartView&)>& use) {
  XSession session;
  ChartView chart(session.dpi());
  Environment environment = session.environment();
  environment.emplace_back("HOME", home.string());
  std::vector<std::string> command{
      "strace", "-f", "-qq", "-y", "-o", trace.string(), "-e", "trace=%file,ftruncate,fallocate",
      "--"};
  if (user) {
    const std::string id = std::to_string(*user);
    command.insert(command.end(),
                   {"setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", "--"});
  }
  command.push_back(e2e_options().program);
  SpawnOptions spawn(command, environment);
  spawn.unset_env = {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"};
  ChildProcess traced(spawn);

  TracedSession result;
  const std::optional<Window> window = wait_for_chart_window(session, chart, kStartTimeout);
  EXPECT_TRUE(window) << traced.stderr_text();
  if (window) {
    use(session, *window, chart);
    request_close(session.display(), *window);
  }
  const std::optional<ExitStatus> status = traced.wait_exit(kStartTimeout);
  EXPECT_TRUE(status) << "the program did not end after the close";
  if (status) {
    EXPECT_TRUE(status->success()) << status->describe() << "\n" << traced.stderr_text();
  }
  result.said = traced.stderr_text();
  std::ifstream lines(trace);
  for (std::string& line : whole_calls(lines)) {
    if (changes_files(line)) {
      result.changes += line + "\n";
    }
    result.lines.push_back(std::move(line));
  }
  return result;
}

void just_look(XSession& /*session*/, Window /*window*/, ChartView& /*chart*/) {}

TEST(TracedRun, SessionCreatesWritesRenamesAndRemovesNoFile) {
  const ScratchFolder scratch("traced-run");
  const std::filesystem::path home = scratch.path() / "home";
  std::filesystem::create_directory(home);
  // A session whose font caches are current: brought up to date by a start before it, as
  // by any program that used fonts since they last changed.
  traced_session(home, scratch.path() / "warm-up", std::nullopt, just_look);

  const TracedSession traced = traced_session(
      home, scratch.path() / "trace", std::nullopt,
      [](XSession& session, Window window, ChartView& chart) {
        auto click = [&](const char* element, ChartAtStart expected) {
          return click_and_wait(session, window, chart, element, expected, kActionTimeout);
        };
        EXPECT_TRUE(click("Command3", ChartAtStart::no)) << "NFO did not hide the chart";
        EXPECT_TRUE(click("Command3", ChartAtStart::yes)) << "NFO did not bring the chart back";
        EXPECT_TRUE(click("Command2", ChartAtStart::no)) << "DOWN did not move the chart";
        EXPECT_TRUE(click("Command1", ChartAtStart::yes)) << "UP did not bring it back";
      });
  EXPECT_GT(traced.lines.size(), 0U) << "the trace is empty";
  EXPECT_EQ(traced.changes, "");
  EXPECT_EQ(traced.said, "");
  EXPECT_TRUE(std::filesystem::is_empty(home)) << "something was put in HOME";
  std::printf("traced as %s: %zu file calls, none of them a change\n",
              geteuid() == 0 ? "root" : "an ordinary user", traced.lines.size());
}

TEST(TracedRun, ANewPersonalFontIsCachedOnceByFontconfigInTheCacheFolderAlone) {
  namespace fs = std::filesystem;
  const ScratchFolder scratch("traced-font");
  const fs::path home = scratch.path() / "home";
  const fs::path fonts = home / ".local" / "share" / "fonts";
  const fs::path font = fonts / "Personal.ttf";
  fs::create_directories(fonts);
  // Named as no other font on the system, and of a style nothing on the window asks for.
  fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSansMono-BoldOblique.ttf", font);
  // An ordinary user's: one that may write nowhere but in its own HOME.
  std::optional<uid_t> user;
  if (geteuid() == 0) {
    user = 65534;
    fs::permissions(scratch.path(), fs::perms::others_exec, fs::perm_options::add);
    for (const fs::path& path : {home, home / ".local", home / ".local" / "share", fonts, font}) {
      ASSERT_EQ(chown(path.c_str(), *user, *user), 0) << path;
    }
  }
  const fs::path cache_folder = home / ".cache";
  const fs::path fontconfig_cache = cache_folder / "fontconfig";
  auto outside_the_cache = [&](const std::string& changes) {
    std::string outside;
    std::istringstream lines(changes);
    for (std::string line; std::getline(lines, line);) {
      if (failed(line)) {
        continue;  // fontconfig tried the system's cache folder, say, and was refused
      }
      const std::vector<std::string_view> paths = named_paths(line);
      const bool cached = !paths.empty() && std::all_of(paths.begin(), paths.end(), [&](auto path) {
        // The cache folder and fontconfig's folder in it, made if need be, and its files.
        const fs::path normal = fs::path(path).lexically_normal();
        return normal == cache_folder || normal == fontconfig_cache ||
               normal.string().starts_with(fontconfig_cache.string() + "/");
      });
      if (!cached) {
        outside += line + "\n";
      }
    }
    return outside;
  };
  const std::string quoted_font = '"' + font.string() + '"';
  auto reads_the_font = [&](const TracedSession& traced) {
    return std::any_of(traced.lines.begin(), traced.lines.end(), [&](const std::string& line) {
      return line.find(quoted_font) != std::string::npos;
    });
  };

  const TracedSession first = traced_session(home, scratch.path() / "first", user, just_look);
  EXPECT_TRUE(reads_the_font(first)) << "fontconfig never looked at the new font";
  EXPECT_EQ(outside_the_cache(first.changes), "");
  EXPECT_EQ(first.said, "");

  // Where a system cache is missing (a font package installed after the last cache was
  // made), fontconfig looks for it first at every start, by an open for writing that finds
  // nothing, before it takes the one it made in the cache folder: no change of the program's.
  auto without_missing_system_caches = [&](const std::string& changes) {
    std::string kept;
    std::istringstream lines(changes);
    for (std::string line; std::getline(lines, line);) {
      const std::vector<std::string_view> paths = named_paths(line);
      const bool missing_system_cache =
          failed(line) && line.find(" ENOENT ") != std::string::npos && paths.size() == 1 &&
          !fs::path(paths[0]).lexically_normal().string().starts_with(home.string() + "/") &&
          fs::path(paths[0]).filename().string().find(".cache-") != std::string::npos &&
          !fs::exists(fs::path(paths[0]));
      if (!missing_system_cache) {
        kept += line + "\n";
      }
    }
    return kept;
  };
  const TracedSession second = traced_session(home, scratch.path() / "second", user, just_look);
  EXPECT_EQ(without_missing_system_caches(second.changes), "");
  EXPECT_FALSE(reads_the_font(second)) << "the font was read again: fontconfig found no cache";
  EXPECT_EQ(second.said, "");
  auto count = [](const std::string& lines) {
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), '\n'));
  };
  std::printf("first start: %zu calls that change files, in %s; second start: %zu\n",
              count(first.changes), cache_folder.c_str(), count(second.changes));
}

}  // namespace
}  // namespace tolvenar::testing
