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
  std::string_view name() const override { return "wine"; }
  // Sets the prefix's dpi to `dpi` first; Wine takes it from there, not from the X server.
  Program start(XSession& session, int dpi) override;
  Program start_without_display(const std::string& display_name) override;

 private:
  std::string program_;
  std::string prefix_;
};

}  // namespace tolvenar::testing
