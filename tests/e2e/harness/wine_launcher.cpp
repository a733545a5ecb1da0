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

}  // namespace

WineLauncher::WineLauncher(std::string program)
    : program_(std::move(program)), prefix_(prefix_from_environment()) {}

Environment WineLauncher::environment(const std::string& display_name) const {
  return {
      {"DISPLAY", display_name},
      {"WINEPREFIX", prefix_},
      {"WINEDEBUG", "-all"},
      // No offer to install the .NET or HTML engines if the prefix is new.
      {"WINEDLLOVERRIDES", "mscoree,mshtml="},
  };
}

void WineLauncher::end_prefix() const {
  ChildProcess kill(SpawnOptions({"wineserver", "-k"}, environment("")));
  // Status 1 only says that no server was running.
  kill.wait_exit(kWineCommandTimeout);
}

Program WineLauncher::start(XSession& session, int dpi) {
  end_prefix();
  const Environment env = environment(session.display_name());
  run_command(SpawnOptions({"wine", "reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels",
                            "/t", "REG_DWORD", "/d", std::to_string(dpi), "/f"},
                           env),
              kWineCommandTimeout);
  return Program(ChildProcess(SpawnOptions({"wine", program_}, env)), [this] { end_prefix(); });
}

Program WineLauncher::start_without_display(const std::string& display_name) {
  end_prefix();
  return Program(ChildProcess(SpawnOptions({"wine", program_}, environment(display_name))),
                 [this] { end_prefix(); });
}

}  // namespace tolvenar::testing
