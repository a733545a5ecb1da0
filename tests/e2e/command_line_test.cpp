// The command line as a user meets it, on both platforms: --help and --version answer without
// a display, and anything else given is refused with one line and status 2, with no window,
// whether or not a display is there to open one on.
#include <gtest/gtest.h>

#include "launcher.h"
#include "process.h"
#include "version.h"
#include "wait.h"
#include "x_session.h"

// After gtest: Xlib's macros would break its headers.
#include <X11/Xlib.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace tolvenar::testing {
namespace {

struct CommandLineCase {
  const char* name;
  const char* arguments;  // split at spaces
  int status;
  const char* out;  // the standard output's start; null: it stays empty
  const char* err;  // what the one line on the standard error names; null: it stays empty
};

void PrintTo(const CommandLineCase& c, std::ostream* out) { *out << c.name; }

constexpr const char* kUsage = "Usage: tolvenar [--help | --version]\n";
constexpr const char* kVersion = TOLVENAR_PRODUCT_NAME " " TOLVENAR_PRODUCT_VERSION "\n";

constexpr CommandLineCase kCases[] = {
    {"Help", "--help", 0, kUsage, nullptr},
    {"ShortHelp", "-h", 0, kUsage, nullptr},
    {"Version", "--version", 0, kVersion, nullptr},
    {"UnknownOption", "--bogus", 2, nullptr, "'--bogus'"},
    {"FileName", "extra.png", 2, nullptr, "'extra.png'"},
    // The toolkit's own option, with a display where no server is: neither taken nor ignored.
    {"ToolkitDisplayOption", "-display :131", 2, nullptr, "'-display'"},
};

// Any display number whose socket is absent has no server.
std::string unused_display() {
  for (int n = 6000;; ++n) {
    const std::string number = std::to_string(n);
    if (!std::filesystem::exists("/tmp/.X11-unix/X" + number) &&
        !std::filesystem::exists("/tmp/.X" + number + "-lock")) {
      return ":" + number;
    }
  }
}

std::vector<std::string> arguments_of(const CommandLineCase& c) {
  std::vector<std::string> arguments;
  std::istringstream words(c.arguments);
  for (std::string word; words >> word;) {
    arguments.push_back(word);
  }
  return arguments;
}

void expect_answered(Program& program, const CommandLineCase& c) {
  const std::optional<ExitStatus> status = program.wait_exit(kStartTimeout);
  ASSERT_TRUE(status) << "still running: " << program.stderr_text();
  EXPECT_TRUE(status->exited) << status->describe();
  EXPECT_EQ(status->code, c.status) << program.stderr_text();
  const std::string out = program.stdout_text();
  const std::string err = program.stderr_text();
  if (c.out == nullptr) {
    EXPECT_EQ(out, "");
  } else {
    EXPECT_TRUE(out.starts_with(c.out)) << out;
  }
  if (c.err == nullptr) {
    EXPECT_EQ(err, "");
  } else {
    EXPECT_TRUE(err.starts_with("tolvenar: ")) << err;
    EXPECT_NE(err.find(c.err), std::string::npos) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "not one line: " << err;
  }
}

class CommandLineTest : public ::testing::TestWithParam<CommandLineCase> {};

INSTANTIATE_TEST_SUITE_P(Arguments, CommandLineTest, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_P(CommandLineTest, AnswersWithoutADisplay) {
  Program program =
      launcher().start_without_display_with_arguments(unused_display(), arguments_of(GetParam()));
  expect_answered(program, GetParam());
}

// Every window mapped on the display while the program ran, as the root's substructure
// events tell them: a managed window's frame, an override-redirect one alike.
class MapWatch {
 public:
  explicit MapWatch(const XSession& session)
      : display_(XOpenDisplay(session.display_name().c_str())) {
    if (display_ != nullptr) {
      XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
      XSync(display_, False);
    }
  }
  MapWatch(const MapWatch&) = delete;
  MapWatch& operator=(const MapWatch&) = delete;
  ~MapWatch() {
    if (display_ != nullptr) {
      XCloseDisplay(display_);
    }
  }
  bool watching() const { return display_ != nullptr; }
  int maps() {
    XSync(display_, False);
    int count = 0;
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      count += event.type == MapNotify || event.type == ReparentNotify ? 1 : 0;
    }
    return count;
  }

 private:
  Display* display_;
};

TEST_P(CommandLineTest, OpensNoWindowOnALiveDisplay) {
  XSession session;
  // A first run readies the launcher for this display (Wine starts its session's processes),
  // so that what is watched is the program alone.
  {
    Program ready = launcher().start_with_arguments(session, session.dpi(), {"--version"});
    ASSERT_TRUE(ready.wait_exit(kStartTimeout));
  }
  MapWatch watch(session);
  ASSERT_TRUE(watch.watching());
  Program program =
      launcher().start_with_arguments(session, session.dpi(), arguments_of(GetParam()));
  expect_answered(program, GetParam());
  EXPECT_EQ(watch.maps(), 0) << "a window was mapped";
}

}  // namespace
}  // namespace tolvenar::testing
