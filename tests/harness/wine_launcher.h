// Runs the Windows executable under Wine, in the Wine prefix named by WINEPREFIX.
#pragma once

#include "launcher.h"

#include <string>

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

 private:
  std::string program_;
  std::string prefix_;
  // The X server the prefix's Wine was started for, while it runs: its display and pid.
  std::string warm_for_;
};

// What Wine needs to run quietly in `prefix`: no debug output, no offer to install the .NET
// or HTML engines if the prefix is new. DISPLAY is the caller's to add.
Environment wine_settings(const std::string& prefix);

// Ends every process of the prefix and its server, so that the next start finds none left
// over on an old display.
void end_wine_prefix(const std::string& prefix);

}  // namespace tolvenar::testing
