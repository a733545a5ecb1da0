#include "accessibility_bus.h"

#include "x_window.h"

#include "wait.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <stdexcept>

namespace tolvenar::testing {

namespace {

// Where distributions put the bus launcher: Debian's libexec, and the library folders of
// others.
constexpr std::array<const char*, 3> kLauncherPlaces{
    "/usr/libexec/at-spi-bus-launcher",
    "/usr/lib/at-spi2-core/at-spi-bus-launcher",
    "/usr/lib/at-spi-bus-launcher",
};

const char* bus_launcher() {
  for (const char* place : kLauncherPlaces) {
    if (access(place, X_OK) == 0) {
      return place;
    }
  }
  throw std::runtime_error(
      "no at-spi-bus-launcher in /usr/libexec or /usr/lib: install at-spi2-core "
      "(scripts/install-deps test)");
}

}  // namespace

std::string root_window_bus(Display* display) {
  return string_property(display, DefaultRootWindow(display), "AT_SPI_BUS");
}

void forget_root_window_bus(Display* display) {
  XDeleteProperty(display, DefaultRootWindow(display), XInternAtom(display, "AT_SPI_BUS", False));
  // The deletion is only queued until the sync, which returns once the server has handled it.
  XSync(display, False);
}

AccessibilityBus::AccessibilityBus(const XSession& session) {
  const char* const launcher = bus_launcher();  // before anything is made that must go again
  std::string folder = "/tmp/tolvenar-a11y-XXXXXX";
  if (mkdtemp(folder.data()) == nullptr) {
    throw std::runtime_error("cannot create a folder for the accessibility bus");
  }
  runtime_folder_ = folder;
  // Its daemons must outlive no test: they come back to this process when their parents go.
  adopt_orphans();
  Environment env = session.environment();
  env.emplace_back("XDG_RUNTIME_DIR", runtime_folder_);
  SpawnOptions spawn({"dbus-run-session", "--", launcher, "--launch-immediately"}, env);
  spawn.unset_env = {"DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS"};
  session_.emplace(spawn);
  const bool named = wait_until(std::chrono::milliseconds(15000), [&] {
    address_ = root_window_bus(session.display());
    return !address_.empty() || !session_->running();
  });
  if (!named || address_.empty()) {
    throw std::runtime_error("the accessibility bus was never named on the root window: " +
                             session_->stderr_text());
  }
}

AccessibilityBus::~AccessibilityBus() {
  if (session_) {
    // Every process of the bus, known by its parent while each still has one: the launcher,
    // the buses, the registry and what they started; none of the test's others.
    const std::vector<pid_t> started = descendants_of(session_->pid());
    // The launcher first: it ends the accessibility bus it started, and dbus-run-session
    // ends its session bus once the launcher is gone.
    for (const pid_t launcher : children_of(session_->pid())) {
      kill(launcher, SIGTERM);
    }
    if (!session_->wait_exit(std::chrono::milliseconds(5000))) {
      session_->stop();
    }
    // What is left of them has come to this process as each parent went: ended by its id,
    // parents before their children, so that each child has come here by its turn.
    end_children_among(started);
  }
  std::error_code ignored;
  std::filesystem::remove_all(runtime_folder_, ignored);
}

SpawnOptions program_on_bus(const XSession& session, const AccessibilityBus& bus,
                            const std::string& program) {
  Environment env = session.environment();
  env.emplace_back("XDG_RUNTIME_DIR", bus.runtime_folder());
  SpawnOptions spawn({program}, env);
  spawn.unset_env = {"AT_SPI_BUS_ADDRESS", "NO_AT_BRIDGE"};
  return spawn;
}

}  // namespace tolvenar::testing
