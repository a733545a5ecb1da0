// The README's commands, each run in a tree as a new user runs it, so that none breaks
// unseen: the tasks that end by themselves, and `make run` and `make run-windows`, whose
// window is waited for on a server of the check's own and closed as a user closes it.
// For scripts/test-fresh, after `make test` (so that every build is made and every package a
// task needs is installed); `make assets` rewrites resources/ where the drawing libraries
// differ from those that drew them, so point it at a clone. `make bench`, `make fuzz` and
// `make clean` are left out: the first two take many minutes, the last removes this program.
// Usage: readme_commands_check TREE
#include "process.h"
#include "x_session.h"
#include "x_window.h"

// After the harness: Xlib's macros.
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace tolvenar::testing {
namespace {

using std::chrono::milliseconds;
using std::chrono::minutes;

enum class Ends {
  by_itself,    // ends with status 0
  when_closed,  // opens the window "Tolvenar", and ends with status 0 once it is closed
  with_usage,   // refuses with status 2 and a usage line
};

struct Command {
  const char* target;  // what follows `make`
  Ends ends;
  const char* made;  // a file of the tree the task makes; null: none is checked
};

// In the README's order of use: the builds before what runs or packs them.
const Command kCommands[] = {
    {"help", Ends::by_itself, nullptr},
    {"test-fresh", Ends::with_usage, nullptr},
    {"test-deps", Ends::by_itself, nullptr},
    {"build", Ends::by_itself, "build/linux/viewer/tolvenar"},
    {"lint", Ends::by_itself, nullptr},
    {"windows", Ends::by_itself, "build/windows/viewer/tolvenar.exe"},
    {"run", Ends::when_closed, nullptr},
    {"run-windows", Ends::when_closed, nullptr},
    {"package", Ends::by_itself, nullptr},
    {"package-windows", Ends::by_itself, nullptr},
    {"assets", Ends::by_itself, "resources/chart.bmp"},
};

// A build from nothing takes minutes on two cores; a window under a cold Wine, seconds.
constexpr auto kTaskTimeout = minutes(30);
constexpr auto kWindowTimeout = milliseconds(120000);

std::string tail(const std::string& text) {
  constexpr std::size_t kShown = 3000;
  return text.size() <= kShown ? text : "..." + text.substr(text.size() - kShown);
}

std::string said(const ChildProcess& make) {
  return "\n--- its output:\n" + tail(make.stdout_text()) + "\n--- its errors:\n" +
         tail(make.stderr_text());
}

// Every `make TARGET` the README names.
std::set<std::string> readme_targets(const std::string& tree) {
  std::ifstream readme(tree + "/README.md");
  std::stringstream text;
  text << readme.rdbuf();
  const std::string all = text.str();
  std::set<std::string> targets;
  const std::regex named("`make ([a-z-]+)");
  for (auto it = std::sregex_iterator(all.begin(), all.end(), named); it != std::sregex_iterator();
       ++it) {
    targets.insert((*it)[1].str());
  }
  return targets;
}

// The failure, or empty when the command did what the README says.
std::string run(const std::string& tree, const Command& command) {
  std::optional<XSession> session;
  Environment env;
  if (command.ends == Ends::when_closed) {
    session.emplace();
    env = session->environment();
  }
  ChildProcess make(SpawnOptions({"make", "-C", tree, command.target}, env));
  if (command.ends == Ends::when_closed) {
    // Looked for while the task runs: one that fails ends before any window.
    const auto deadline = std::chrono::steady_clock::now() + kWindowTimeout;
    std::optional<Window> window;
    while (!window && make.running() && std::chrono::steady_clock::now() < deadline) {
      window = find_window_by_title(session->display(), "Tolvenar", milliseconds(500));
    }
    if (!window) {
      return "no window titled Tolvenar" + said(make);
    }
    request_close(session->display(), *window);
  }
  const std::optional<ExitStatus> status = make.wait_exit(kTaskTimeout);
  if (!status) {
    return "did not end" + said(make);
  }
  const int expected = command.ends == Ends::with_usage ? 2 : 0;
  if (!status->exited || status->code != expected) {
    return "ended " + status->describe() + ", not with status " + std::to_string(expected) +
           said(make);
  }
  if (command.ends == Ends::with_usage &&
      make.stderr_text().find("usage: make test-fresh SUITE=") == std::string::npos) {
    return "said no usage line" + said(make);
  }
  if (command.made != nullptr && !std::filesystem::exists(tree + "/" + command.made)) {
    return std::string("made no ") + command.made + said(make);
  }
  if (std::string(command.target) == "help") {
    for (const std::string& target : readme_targets(tree)) {
      if (make.stdout_text().find("make " + target) == std::string::npos) {
        return "lists no make " + target + ", which the README names" + said(make);
      }
    }
  }
  return {};
}

int check(const std::string& tree) {
  int failed = 0;
  for (const Command& command : kCommands) {
    const auto started = std::chrono::steady_clock::now();
    const std::string failure = run(tree, command);
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started)
            .count();
    if (failure.empty()) {
      std::printf("readme_commands_check: make %s: as the README says (%lld s)\n", command.target,
                  static_cast<long long>(seconds));
    } else {
      std::printf("readme_commands_check: make %s: FAILED: %s\n", command.target, failure.c_str());
      ++failed;
    }
    std::fflush(stdout);
  }
  // Each window's Wine ended with its X server; its prefix's server keeps a while longer.
  ChildProcess end(
      SpawnOptions({tree + "/cmake/wine-run", tree + "/build/windows/wine-prefix", "--end"}));
  end.wait_exit(milliseconds(120000));
  return failed == 0 ? 0 : 1;
}

}  // namespace
}  // namespace tolvenar::testing

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: readme_commands_check TREE\n");
    return 2;
  }
  try {
    return tolvenar::testing::check(std::filesystem::absolute(argv[1]).string());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "readme_commands_check: %s\n", error.what());
    return 1;
  }
}
