#include "bus_probe.h"

#include "bus_handshake.h"
#include "x_property.h"

#include <FL/Fl.H>

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace tolvenar::fltk {

namespace {

// Longer than any address a bus could need: a property longer than that names none.
constexpr std::size_t kLongestAddressBytes = 4096;

std::optional<std::string> bus_named_by_root_window(Display* display) {
  const Atom property = XInternAtom(display, "AT_SPI_BUS", True);
  if (property == None) {
    return std::nullopt;  // no one ever named it on this server
  }
  const std::optional<std::vector<std::uint8_t>> bytes =
      byte_property(display, DefaultRootWindow(display), property, XA_STRING);
  if (!bytes || bytes->empty() || bytes->size() > kLongestAddressBytes) {
    return std::nullopt;
  }
  return std::string(bytes->begin(), bytes->end());
}

// A connected stream socket to `where`, non-blocking, or -1.
int connect_to(const UnixSocketAddress& where) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::size_t room = sizeof address.sun_path - (where.abstract ? 1 : 0) - 1;
  if (where.name.size() > room) {
    return -1;
  }
  char* name = address.sun_path + (where.abstract ? 1 : 0);  // abstract: a leading NUL
  where.name.copy(name, room);                               // the rest of the address stays zero
  // A path with its closing NUL, or an abstract name after its leading one.
  const auto length =
      static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + where.name.size());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return -1;
  }
  // A local socket connects at once or not at all; a full backlog is a bus too busy to use.
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// All of `bytes`, or false: what the probe sends is far less than a socket's buffer.
bool send_all(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return false;
    }
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::optional<std::string> named_accessibility_bus(Display* display) {
  if (const char* named = std::getenv("AT_SPI_BUS_ADDRESS"); named != nullptr && *named != '\0') {
    return std::string(named);
  }
  return bus_named_by_root_window(display);
}

BusProbe::BusProbe(const std::string& address, std::chrono::milliseconds patience, Done done)
    : done_(std::move(done)) {
  const std::optional<UnixSocketAddress> where = unix_socket_of(address);
  fd_ = where ? connect_to(*where) : -1;
  handshake_ = std::make_unique<BusHandshake>(static_cast<unsigned>(getuid()));
  if (fd_ < 0 || !send_all(fd_, handshake_->opening())) {
    // Told from the loop, as every other outcome, never from inside the constructor.
    Fl::add_timeout(0.0, timed_out, this);
    return;
  }
  Fl::add_fd(fd_, FL_READ, readable, this);
  Fl::add_timeout(std::chrono::duration<double>(patience).count(), timed_out, this);
}

BusProbe::~BusProbe() {
  Fl::remove_timeout(timed_out, this);
  if (fd_ >= 0) {
    Fl::remove_fd(fd_);
    close(fd_);
  }
}

void BusProbe::readable(int fd, void* self) {
  auto* probe = static_cast<BusProbe*>(self);
  std::array<char, 512> buffer{};
  const ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
    return;
  }
  if (n <= 0) {
    probe->finish(false);  // closed on us, or broken
    return;
  }
  std::string reply;
  const BusHandshake::Outcome outcome =
      probe->handshake_->take({buffer.data(), static_cast<std::size_t>(n)}, reply);
  if (!reply.empty() && !send_all(fd, reply)) {
    probe->finish(false);
    return;
  }
  if (outcome != BusHandshake::Outcome::talking) {
    probe->finish(outcome == BusHandshake::Outcome::answered);
  }
}

void BusProbe::timed_out(void* self) { static_cast<BusProbe*>(self)->finish(false); }

void BusProbe::finish(bool answered) {
  Fl::remove_timeout(timed_out, this);
  if (fd_ >= 0) {
    Fl::remove_fd(fd_);
    close(fd_);
    fd_ = -1;
  }
  if (done_) {
    // Taken first: `done` may well destroy the probe.
    const Done done = std::move(done_);
    done_ = nullptr;
    done(answered);
  }
}

// What the thread and the loop share: it lives as long as the longer of the two.
struct BackgroundConnection::Shared {
  int event_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  std::atomic<bool> connected{false};
  Shared() = default;
  Shared(const Shared&) = delete;
  Shared& operator=(const Shared&) = delete;
  ~Shared() {
    if (event_fd >= 0) {
      close(event_fd);
    }
  }
};

BackgroundConnection::BackgroundConnection(Connect connect, std::chrono::milliseconds patience,
                                           Done done)
    : shared_(std::make_shared<Shared>()), done_(std::move(done)) {
  if (shared_->event_fd < 0) {
    Fl::add_timeout(0.0, timed_out, this);  // told from the loop, as every other outcome
    return;
  }
  std::thread([shared = shared_, connect = std::move(connect)] {
    shared->connected.store(connect(), std::memory_order_release);
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(shared->event_fd, &one, sizeof one);
  }).detach();
  Fl::add_fd(shared_->event_fd, FL_READ, finished, this);
  Fl::add_timeout(std::chrono::duration<double>(patience).count(), timed_out, this);
}

BackgroundConnection::~BackgroundConnection() {
  Fl::remove_timeout(timed_out, this);
  if (shared_) {
    Fl::remove_fd(shared_->event_fd);
  }
}

void BackgroundConnection::finished(int /*fd*/, void* self) {
  auto* connection = static_cast<BackgroundConnection*>(self);
  connection->finish(connection->shared_->connected.load(std::memory_order_acquire));
}

void BackgroundConnection::timed_out(void* self) {
  static_cast<BackgroundConnection*>(self)->finish(false);
}

void BackgroundConnection::finish(bool connected) {
  Fl::remove_timeout(timed_out, this);
  if (shared_) {
    Fl::remove_fd(shared_->event_fd);
    shared_.reset();  // the thread, if it still runs, holds its own share
  }
  if (done_) {
    const Done done = std::move(done_);
    done_ = nullptr;
    done(connected);
  }
}

}  // namespace tolvenar::fltk
