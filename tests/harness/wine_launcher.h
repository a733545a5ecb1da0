// Runs the Windows executable under Wine, in the Wine prefix named by WINEPREFIX.
#pragma once

#include "launcher.h"

#include <string>
#include <vector>

namespace tolvenar::testing {

class WineLauncher : public Launcher {
 public:
  // Throws std::runtime_error when WINEPREFIX is not set: the tests never touch the user's
  // own prefix.
  explicit WineLauncher(std::string program);
  WineLauncher(const WineLauncher&) = delete;
  WineLauncher& operator=(const WineLauncher&) = delete;
  // Ends the prefix's Wine, with any program still in it.
  ~WineLauncher() override;
  // Sets the prefix's dpi to `dpi` first; Wine takes it from there, not from the X server.
  Program start(XSession& session, int dpi) override;
  Program start_without_display(const std::string& display_name) override;
  Program start_with_arguments(XSession& session, int dpi,
                               const std::vector<std::string>& arguments) override;
  Program start_without_display_with_arguments(const std::string& display_name,
                                               const std::vector<std::string>& arguments) override;

 private:
  std::string program_;
  std::string prefix_;
  // The X server the prefix's Wine was started for, while it runs: its display and pid.
  std::string warm_for_;
};

// The command that runs `args` under Wine in `prefix`, through the project's one Wine runner
// (cmake/wine-run), which sets Wine's environment and keeps its server warm.
std::vector<std::string> wine_run_command(const std::string& prefix, std::vector<std::string> args);

// Ends every process of the prefix and its server, so that the next start finds none left
// over on an old display.
void end_wine_prefix(const std::string& prefix);

}  // namespace tolvenar::testing
