// A private X display for one test fixture: Xvfb on a display number the server picks
// itself, openbox managing its windows, and an Xlib connection for the checks.
#pragma once

#include "process.h"
#include "x_types.h"

#include <memory>
#include <optional>
#include <string>

namespace tolvenar::testing {

struct XSessionOptions {
  int dpi = 96;
  int width = 1280;
  int height = 1024;
  int depth = 24;
  bool window_manager = true;  // false: the server alone, for a test that brings its own
};

class XSession {
 public:
  // Throws std::runtime_error when the server or the window manager does not come up in
  // time.
  explicit XSession(const XSessionOptions& options = {});
  explicit XSession(int dpi) : XSession(XSessionOptions{.dpi = dpi}) {}
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;
  // Closes the connection, then ends openbox and Xvfb by pid (SIGTERM, bounded wait, SIGKILL).
  ~XSession();

  const std::string& display_name() const { return display_name_; }  // ":N"
  // The X server's process: with the display, it names this session, since a later server
  // may get the same display.
  pid_t server_pid() const { return server_->pid(); }
  Display* display() const { return display_; }
  Window root() const;
  int dpi() const { return options_.dpi; }
  int screen_width() const { return options_.width; }
  int screen_height() const { return options_.height; }

  // The environment a program needs to run on this display.
  std::vector<std::pair<std::string, std::string>> environment() const;

  // Ends the X server at once (SIGKILL), as a crash would; this side's connection is closed
  // first so that the test process itself survives. display() is null afterwards. The lock
  // file and socket a killed server leaves in /tmp are removed.
  void kill_server();

  // Starts openbox and waits until it manages windows, as the constructor does; for a session
  // made without a window manager, or whose own has ended.
  void start_window_manager();

  // Sends `signal` to the window manager alone: SIGSTOP and SIGCONT stall it and let it go
  // on, as a loaded desktop would.
  void signal_window_manager(int signal);

 private:
  void start_server();
  void close_connection();

  XSessionOptions options_;
  std::string display_name_;
  std::string config_home_;
  std::optional<ChildProcess> server_;
  std::optional<ChildProcess> window_manager_;
  Display* display_ = nullptr;
};

}  // namespace tolvenar::testing
