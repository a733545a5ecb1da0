#include "x_session.h"

#include "wait.h"
#include "x_window.h"

#include <X11/Xlib.h>

#include <X11/Xatom.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace tolvenar::testing {

namespace {

constexpr auto kServerStartTimeout = std::chrono::milliseconds(15000);
constexpr auto kWindowManagerTimeout = std::chrono::milliseconds(15000);

// Xlib errors (BadWindow from a window that went away, say) are expected, not fatal.
int ignore_error(Display* /*display*/, XErrorEvent* /*event*/) { return 0; }

// A killed server leaves its socket in /tmp (and, had it been started on a fixed number, its
// lock file). They are removed while this process holds the display's abstract socket name,
// the claim by which servers share out display numbers: meanwhile no other server can be
// using them.
void remove_server_files(const std::string& number, pid_t server) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return;
  }
  const std::string socket_path = "/tmp/.X11-unix/X" + number;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path + 1, socket_path.data(), socket_path.size());
  const auto length =
      static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + socket_path.size());
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
    std::error_code ignored;
    std::filesystem::remove(socket_path, ignored);
    const std::string lock = "/tmp/.X" + number + "-lock";
    pid_t owner = -1;
    if (std::ifstream(lock) >> owner && owner == server) {
      std::filesystem::remove(lock, ignored);
    }
  }
  close(fd);
}

// Reads the display number Xvfb writes to -displayfd once it accepts connections.
std::string read_display_number(int fd, std::chrono::milliseconds timeout) {
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (text.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      throw std::runtime_error("Xvfb did not report its display within the time limit");
    }
    pollfd waiting{.fd = fd, .events = POLLIN, .revents = 0};
    const int ready = poll(&waiting, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready <= 0) {
      continue;
    }
    char buffer[32];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) {
      throw std::runtime_error("Xvfb ended before it reported its display");
    }
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return text.substr(0, text.find('\n'));
}

}  // namespace

XSession::XSession(const XSessionOptions& options) : options_(options) {
  XSetErrorHandler(ignore_error);
  try {
    start_server();
    if (options_.window_manager) {
      start_window_manager();
    }
  } catch (...) {
    close_connection();
    window_manager_.reset();
    server_.reset();
    throw;
  }
}

XSession::~XSession() {
  close_connection();
  window_manager_.reset();
  server_.reset();
  if (!config_home_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(config_home_, ignored);
  }
}

void XSession::start_server() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    throw std::runtime_error("cannot create a pipe for Xvfb");
  }
  const std::string screen = std::to_string(options_.width) + "x" +
                             std::to_string(options_.height) + "x" + std::to_string(options_.depth);
  SpawnOptions spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-dpi",
                      std::to_string(options_.dpi), "-nolisten", "tcp", "-noreset"});
  spawn.inherit_fd = fds[1];
  try {
    server_.emplace(spawn);
    close(fds[1]);
    display_name_ = read_display_number(fds[0], kServerStartTimeout);
    display_name_.insert(0, 1, ':');
  } catch (...) {
    close(fds[0]);
    throw;
  }
  close(fds[0]);

  display_ = XOpenDisplay(display_name_.c_str());
  if (display_ == nullptr) {
    throw std::runtime_error("cannot connect to Xvfb on " + display_name_);
  }
}

void XSession::start_window_manager() {
  // An empty configuration folder: openbox then runs with the system's defaults, not with
  // whatever the person running the tests has set up.
  char folder[] = "/tmp/tolvenar-e2e-config-XXXXXX";
  if (mkdtemp(folder) == nullptr) {
    throw std::runtime_error("cannot create a configuration folder for openbox");
  }
  config_home_ = folder;
  auto env = environment();
  env.emplace_back("XDG_CONFIG_HOME", config_home_);
  window_manager_.emplace(SpawnOptions({"openbox", "--sm-disable"}, env));

  // openbox names its check window on the root early in its start-up, but maps that come
  // before it finishes are lost; so it counts as ready once it has mapped a probe window.
  constexpr std::string_view check = "_NET_SUPPORTING_WM_CHECK";
  const Window probe = XCreateSimpleWindow(display_, root(), 0, 0, 1, 1, 0, 0, 0);
  auto mapped = [&] {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display_, probe, &attributes) != 0 &&
           attributes.map_state == IsViewable;
  };
  const bool ready = wait_until(kWindowManagerTimeout, [&] {
    if (!window_manager_->running()) {
      throw std::runtime_error("openbox ended at start: " + window_manager_->stderr_text());
    }
    const std::optional<Window> child = window_id_property(display_, root(), check);
    if (!child || window_id_property(display_, *child, check) != child) {
      return false;
    }
    XUnmapWindow(display_, probe);
    XMapWindow(display_, probe);
    XSync(display_, False);
    return wait_until(std::chrono::milliseconds(200), mapped);
  });
  XDestroyWindow(display_, probe);
  XSync(display_, False);
  if (!ready) {
    throw std::runtime_error("openbox did not take over the display within the time limit");
  }
  // Read once at start; gone now, it cannot be left behind by a test that dies.
  std::error_code ignored;
  std::filesystem::remove_all(config_home_, ignored);
  config_home_.clear();
}

Window XSession::root() const { return DefaultRootWindow(display_); }

std::vector<std::pair<std::string, std::string>> XSession::environment() const {
  return {{"DISPLAY", display_name_}};
}

void XSession::close_connection() {
  if (display_ != nullptr) {
    XCloseDisplay(display_);
    display_ = nullptr;
  }
}

void XSession::kill_server() {
  close_connection();
  if (server_) {
    server_->send_signal(SIGKILL);
    if (server_->wait_exit(std::chrono::milliseconds(5000))) {
      remove_server_files(display_name_.substr(1), server_->pid());
    }
  }
}

void XSession::signal_window_manager(int signal) {
  if (window_manager_) {
    window_manager_->send_signal(signal);
  }
}

}  // namespace tolvenar::testing
