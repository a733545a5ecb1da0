#include "wine_launcher.h"

#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace tolvenar::testing {

namespace {

// A first start in a prefix prepares it, which takes seconds more than a warm one.
constexpr auto kWineCommandTimeout = std::chrono::milliseconds(60000);

std::string prefix_from_environment() {
  const char* prefix = std::getenv("WINEPREFIX");
  if (prefix == nullptr || *prefix == '\0') {
    throw std::runtime_error("the wine launcher needs WINEPREFIX set to a prefix of its own");
  }
  return prefix;
}

Environment wine_environment(const std::string& prefix, const std::string& display_name) {
  Environment env = wine_settings(prefix);
  env.emplace_back("DISPLAY", display_name);
  return env;
}

}  // namespace

Environment wine_settings(const std::string& prefix) {
  return {
      {"WINEPREFIX", prefix},
      {"WINEDEBUG", "-all"},
      {"WINEDLLOVERRIDES", "mscoree,mshtml="},
  };
}

void end_wine_prefix(const std::string& prefix) {
  ChildProcess kill(SpawnOptions({"wineserver", "-k"}, wine_settings(prefix)));
  // Status 1 only says that no server was running.
  kill.wait_exit(kWineCommandTimeout);
}

WineLauncher::WineLauncher(std::string program)
    : program_(std::move(program)), prefix_(prefix_from_environment()) {}

WineLauncher::~WineLauncher() { end_wine_prefix(prefix_); }

// Programs on one display share one Wine: starting its server and background processes is
// most of a start's CPU and a second or more of its time, every time. A program on another
// display gets a fresh one, so that nothing of the old display's is left over.
Program WineLauncher::start(XSession& session, int dpi) {
  const Environment env = wine_environment(prefix_, session.display_name());
  const std::string server = session.display_name() + " " + std::to_string(session.server_pid());
  if (warm_for_ != server) {
    end_wine_prefix(prefix_);
    warm_for_.clear();
    // Kept for a minute after the last program, or it would end seconds after each one and
    // the next would start cold; the minute also ends it should this process die first.
    run_command(SpawnOptions({"wineserver", "-p60"}, env), kWineCommandTimeout);
    warm_for_ = server;
  }
  run_command(SpawnOptions({"wine", "reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels",
                            "/t", "REG_DWORD", "/d", std::to_string(dpi), "/f"},
                           env),
              kWineCommandTimeout);
  return Program(ChildProcess(SpawnOptions({"wine", program_}, env)));
}

// The clean-up holds its own copy of the prefix: a program may outlive its launcher.
Program WineLauncher::start_without_display(const std::string& display_name) {
  end_wine_prefix(prefix_);
  warm_for_.clear();
  return Program(
      ChildProcess(SpawnOptions({"wine", program_}, wine_environment(prefix_, display_name))),
      [prefix = prefix_] { end_wine_prefix(prefix); });
}

}  // namespace tolvenar::testing
