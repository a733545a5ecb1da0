// The first words with a message bus, enough to know that one is there and answers: the
// authentication and the bus's own greeting. Bytes in, bytes out, no socket: the caller
// moves them, so that nothing here can block.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvenar::fltk {

// Where a bus address says to connect: a socket by its path, or an abstract one by its name.
struct UnixSocketAddress {
  std::string name;
  bool abstract = false;
  friend bool operator==(const UnixSocketAddress&, const UnixSocketAddress&) = default;
};

// The first address of `address` (addresses are separated by ';') that names a local socket
// to connect to, its value unescaped; nothing when there is none or it is malformed.
std::optional<UnixSocketAddress> unix_socket_of(std::string_view address);

class BusHandshake {
 public:
  enum class Outcome { talking, answered, refused };

  // `uid` is the one the bus checks against the socket's credentials.
  explicit BusHandshake(unsigned uid);

  // What the client says first.
  const std::string& opening() const { return opening_; }

  // Takes what the bus sent and says how the conversation stands; what must be sent back now
  // is appended to `reply`. Once the outcome is not `talking`, it stays.
  Outcome take(std::string_view bytes, std::string& reply);

 private:
  enum class Stage { authenticating, greeting, done };
  Outcome take_line(std::string_view line, std::string& reply);
  Outcome take_message_header();

  std::string opening_;
  std::string received_;
  Stage stage_ = Stage::authenticating;
  Outcome outcome_ = Outcome::talking;
};

// The bus's own Hello call, serial 1, as a little-endian message.
std::string hello_message();

}  // namespace tolvenar::fltk
