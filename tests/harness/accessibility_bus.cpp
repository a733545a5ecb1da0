/*
 * Runs an accessibility bus for a test under dbus-run-session, and finds and ends the processes
 * involved through /proc. The constructor starts the launcher with a fresh runtime folder, then
 * polls the root window until an address appears. The destructor signals the launcher, waits for
 * the session, then sweeps up what was reparented to this process, which relies on adopt_orphans
 * having run before the spawn.
 */
#include "accessibility_bus.h"

#include "x_window.h"

#include "wait.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tolvenar::testing {

namespace {

constexpr auto kLauncher = "/usr/libexec/at-spi-bus-launcher";

// Polls without blocking. ECHILD counts as done: the id is no child of this process or was reaped
// before, so end_child sends it no signal.
bool reaped(pid_t pid) {
  int status = 0;
  const pid_t done = waitpid(pid, &status, WNOHANG);
  return done == pid || (done < 0 && errno == ECHILD);
}

}  // namespace

void adopt_orphans() { prctl(PR_SET_CHILD_SUBREAPER, 1); }

std::vector<pid_t> children_of(pid_t parent) {
  std::vector<pid_t> children;
  const std::filesystem::path tasks = "/proc/" + std::to_string(parent) + "/task";
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    // The kernel lists children under the thread that forked them, so each thread's file is read.
    std::ifstream in(task.path() / "children");
    pid_t child = 0;
    while (in >> child) {
      children.push_back(child);
    }
  }
  return children;
}

void end_child(pid_t pid) {
  if (reaped(pid)) {
    return;
  }
  kill(pid, SIGTERM);
  if (wait_until(std::chrono::milliseconds(2000), [&] { return reaped(pid); })) {
    return;
  }
  kill(pid, SIGKILL);
  wait_until(std::chrono::milliseconds(5000), [&] { return reaped(pid); });
}

std::string root_window_bus(Display* display) {
  return string_property(display, DefaultRootWindow(display), "AT_SPI_BUS");
}

void forget_root_window_bus(Display* display) {
  XDeleteProperty(display, DefaultRootWindow(display), XInternAtom(display, "AT_SPI_BUS", False));
  // The deletion is only queued until the sync, which returns once the server has handled it.
  XSync(display, False);
}

AccessibilityBus::AccessibilityBus(const XSession& session) {
  std::string folder = "/tmp/tolvenar-a11y-XXXXXX";
  if (mkdtemp(folder.data()) == nullptr) {
    throw std::runtime_error("cannot create a folder for the accessibility bus");
  }
  runtime_folder_ = folder;
  // Its daemons must outlive no test: they come back to this process when their parents go.
  adopt_orphans();
  Environment env = session.environment();
  env.emplace_back("XDG_RUNTIME_DIR", runtime_folder_);
  SpawnOptions spawn({"dbus-run-session", "--", kLauncher, "--launch-immediately"}, env);
  spawn.unset_env = {"DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS"};
  session_.emplace(spawn);
  const bool named = wait_until(std::chrono::milliseconds(15000), [&] {
    address_ = root_window_bus(session.display());
    // A session that ends early stops the wait at once instead of using up the 15 seconds; the
    // check below then finds the address empty.
    return !address_.empty() || !session_->running();
  });
  if (!named || address_.empty()) {
    throw std::runtime_error("the accessibility bus was never named on the root window: " +
                             session_->stderr_text());
  }
}

AccessibilityBus::~AccessibilityBus() {
  if (session_) {
    // The launcher first: it ends the accessibility bus it started, and dbus-run-session
    // ends its session bus once the launcher is gone.
    for (const pid_t launcher : children_of(session_->pid())) {
      kill(launcher, SIGTERM);
    }
    if (!session_->wait_exit(std::chrono::milliseconds(5000))) {
      session_->stop();
    }
  }
  // What is left of them (the registry, a bus) has come to this process: ended by its id.
  for (const pid_t left : children_of(getpid())) {
    std::ifstream comm("/proc/" + std::to_string(left) + "/comm");
    std::string name;
    comm >> name;
    // The kernel cuts comm to 15 characters, so at-spi-bus-launcher reads as at-spi-bus-laun;
    // matching prefixes allows for that. Children with other names are left alone.
    if (name.starts_with("dbus-daemon") || name.starts_with("at-spi")) {
      end_child(left);
    }
  }
  std::error_code ignored;
  std::filesystem::remove_all(runtime_folder_, ignored);
}

}  // namespace tolvenar::testing
