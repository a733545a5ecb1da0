// The desktop's settings manager, played by a test: it takes the XSETTINGS selection of
// screen 0, says so on the root window, and names the dpi in its settings, in 1024ths of one.
// Ending it (destroying its window) gives the selection up, as a manager that exits does.
#pragma once

#include "x_session.h"
#include "x_types.h"

#include <X11/Xlib.h>

namespace tolvenar::testing {

class SettingsManager {
 public:
  explicit SettingsManager(const XSession& session);
  SettingsManager(const SettingsManager&) = delete;
  SettingsManager& operator=(const SettingsManager&) = delete;
  ~SettingsManager();

  // Writes the dpi, then takes the selection and sends MANAGER to the root window.
  void start(int dpi);
  // One integer setting, Xft/DPI; the value may be one the program refuses.
  void set_dpi(int dpi);
  // The same, without waiting for the server: a burst of writes.
  void set_dpi_unsynced(int dpi);

  // The window that owns the selection while the manager runs.
  Window window() const { return window_; }

 private:
  Display* display_;
  Atom selection_;
  Atom settings_;
  Window window_;
};

}  // namespace tolvenar::testing
