#include "wine_launcher.h"

#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace tolvenar::testing {

namespace {

// A first start in a prefix prepares it, and a change of dpi restarts its session: seconds.
constexpr auto kWineCommandTimeout = std::chrono::milliseconds(120000);

std::string prefix_from_environment() {
  const char* prefix = std::getenv("WINEPREFIX");
  if (prefix == nullptr || *prefix == '\0') {
    throw std::runtime_error("the wine launcher needs WINEPREFIX set to a prefix of its own");
  }
  return prefix;
}

}  // namespace

std::vector<std::string> wine_run_command(const std::string& prefix,
                                          std::vector<std::string> args) {
  args.insert(args.begin(), {TOLVENAR_WINE_RUN, prefix});
  return args;
}

void end_wine_prefix(const std::string& prefix) {
  run_command(SpawnOptions(wine_run_command(prefix, {"--end"})), kWineCommandTimeout);
}

WineLauncher::WineLauncher(std::string program)
    : program_(std::move(program)), prefix_(prefix_from_environment()) {}

WineLauncher::~WineLauncher() { end_wine_prefix(prefix_); }

// Programs on one display share one Wine: starting its server and background processes is
// most of a start's CPU and a second or more of its time, every time. A program on another
// display gets a fresh one, so that nothing of the old display's is left over.
Program WineLauncher::start(XSession& session, int dpi) {
  return start_with_arguments(session, dpi, {});
}

Program WineLauncher::start_with_arguments(XSession& session, int dpi,
                                           const std::vector<std::string>& arguments) {
  const Environment env = {{"DISPLAY", session.display_name()}};
  const std::string server = session.display_name() + " " + std::to_string(session.server_pid());
  if (warm_for_ != server) {
    end_wine_prefix(prefix_);
    warm_for_ = server;
  }
  // Before the program, so that its start is timed as a warm one.
  run_command(SpawnOptions(wine_run_command(prefix_, {"--dpi", std::to_string(dpi)}), env),
              kWineCommandTimeout);
  std::vector<std::string> command = {program_};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return Program(ChildProcess(SpawnOptions(wine_run_command(prefix_, command), env)));
}

// The clean-up holds its own copy of the prefix: a program may outlive its launcher.
Program WineLauncher::start_without_display(const std::string& display_name) {
  return start_without_display_with_arguments(display_name, {});
}

Program WineLauncher::start_without_display_with_arguments(
    const std::string& display_name, const std::vector<std::string>& arguments) {
  end_wine_prefix(prefix_);
  warm_for_.clear();
  std::vector<std::string> command = {program_};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return Program(
      ChildProcess(SpawnOptions(wine_run_command(prefix_, command), {{"DISPLAY", display_name}})),
      [prefix = prefix_] { end_wine_prefix(prefix); });
}

}  // namespace tolvenar::testing
