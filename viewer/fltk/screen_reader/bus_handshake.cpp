/*
 * Turns a D-Bus address into a local socket to connect to, and carries the client's side of the
 * first exchange as a small state machine on strings. The opening is built once from the uid;
 * after that every chunk received goes through take, which splits it into lines while
 * authenticating. An OK line queues BEGIN and the Hello call together and moves on to the
 * greeting, where the fixed header of the first message decides between answered and refused. Both
 * stages read from one buffer, so chunks may be cut anywhere.
 */
#include "bus_handshake.h"

#include <cstdint>

namespace tolvenar::fltk {

namespace {

constexpr std::size_t kLongestLine = 4096;  // far more than any answer to AUTH

// The fixed part of a message: byte order, type, flags, version, body length, serial.
constexpr std::size_t kFixedHeaderBytes = 12;
constexpr char kMethodReturn = 2;

int hex_digit(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

// Undoes the %XX escapes of an address value.
std::optional<std::string> unescaped(std::string_view value) {
  std::string plain;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '%') {
      plain += value[i];
      continue;
    }
    // Both digits must be there: "%2F" passes, "%2" makes the whole value malformed.
    if (i + 2 >= value.size()) {
      return std::nullopt;
    }
    const int high = hex_digit(value[i + 1]);
    const int low = hex_digit(value[i + 2]);
    if (high < 0 || low < 0) {
      return std::nullopt;
    }
    // For "%2F" this is 2 * 16 + 15 = 47, a slash.
    plain += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return plain;
}

// The first path or abstract key decides, and other keys before it are passed over:
// "unix:guid=1f,path=/tmp/b" gives /tmp/b, not abstract. A pair without an equals sign before that
// key spoils the entry.
std::optional<UnixSocketAddress> unix_socket_in(std::string_view entry) {
  constexpr std::string_view kTransport = "unix:";
  if (entry.substr(0, kTransport.size()) != kTransport) {
    return std::nullopt;
  }
  std::string_view keys = entry.substr(kTransport.size());
  while (!keys.empty()) {
    const std::size_t comma = keys.find(',');
    const std::string_view pair = keys.substr(0, comma);
    keys = comma == std::string_view::npos ? std::string_view() : keys.substr(comma + 1);
    const std::size_t equals = pair.find('=');
    if (equals == std::string_view::npos) {
      return std::nullopt;
    }
    const std::string_view key = pair.substr(0, equals);
    if (key != "path" && key != "abstract") {
      continue;  // guid and the like say nothing about where to connect
    }
    std::optional<std::string> value = unescaped(pair.substr(equals + 1));
    if (!value || value->empty()) {
      return std::nullopt;
    }
    return UnixSocketAddress{std::move(*value), key == "abstract"};
  }
  return std::nullopt;
}

// Lowest byte first, to match the 'l' that opens the message.
void put_u32(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) {
    out += static_cast<char>((value >> shift) & 0xFFU);
  }
}

// Counts from the start of the string, so `out` must hold the message from its first byte.
void align(std::string& out, std::size_t boundary) {
  while (out.size() % boundary != 0) {
    out += '\0';
  }
}

// One header field: its code, the one-letter signature of its value, the value.
void put_field(std::string& out, char code, char type, std::string_view value) {
  align(out, 8);
  out += code;
  out += '\1';
  out += type;
  out += '\0';
  align(out, 4);
  // The length leaves out the closing NUL that follows the value.
  put_u32(out, static_cast<std::uint32_t>(value.size()));
  out += value;
  out += '\0';
}

}  // namespace

// A malformed entry is skipped like one of another transport, and the search goes on after the
// next semicolon.
std::optional<UnixSocketAddress> unix_socket_of(std::string_view address) {
  while (!address.empty()) {
    const std::size_t semicolon = address.find(';');
    if (std::optional<UnixSocketAddress> found = unix_socket_in(address.substr(0, semicolon))) {
      return found;
    }
    if (semicolon == std::string_view::npos) {
      break;
    }
    address = address.substr(semicolon + 1);
  }
  return std::nullopt;
}

std::string hello_message() {
  std::string message{'l', '\1', '\0', '\1'};  // little-endian method call, version 1
  put_u32(message, 0);                         // no body
  put_u32(message, 1);                         // serial
  put_u32(message, 0);                         // the fields' length, filled in below
  constexpr std::size_t kFieldsStart = kFixedHeaderBytes + 4;
  put_field(message, '\1', 'o', "/org/freedesktop/DBus");  // path
  put_field(message, '\6', 's', "org.freedesktop.DBus");   // destination
  put_field(message, '\2', 's', "org.freedesktop.DBus");   // interface
  put_field(message, '\3', 's', "Hello");                  // member
  std::string length;
  // The four fields end at byte 126, so the length is 126 - 16 = 110. It is taken before the final
  // padding to 128, which the format does not count.
  put_u32(length, static_cast<std::uint32_t>(message.size() - kFieldsStart));
  message.replace(kFixedHeaderBytes, 4, length);
  align(message, 8);
  return message;
}

BusHandshake::BusHandshake(unsigned uid) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex_uid;
  // The uid goes out as the hex of its decimal digits: 1000 becomes 31303030.
  for (const char digit : std::to_string(uid)) {
    const auto byte = static_cast<unsigned char>(digit);
    hex_uid += kHex[byte >> 4U];
    hex_uid += kHex[byte & 0xFU];
  }
  // The protocol wants a single NUL byte before the first command; a plain literal starting with
  // NUL would make an empty string.
  opening_ = std::string(1, '\0') + "AUTH EXTERNAL " + hex_uid + "\r\n";
}

BusHandshake::Outcome BusHandshake::take(std::string_view bytes, std::string& reply) {
  if (outcome_ != Outcome::talking) {
    return outcome_;
  }
  received_ += bytes;
  while (stage_ == Stage::authenticating) {
    const std::size_t end = received_.find("\r\n");
    if (end == std::string::npos) {
      // Bounds the buffer when no line end ever comes.
      if (received_.size() > kLongestLine) {
        return outcome_ = Outcome::refused;
      }
      return outcome_;
    }
    const std::string line = received_.substr(0, end);
    received_.erase(0, end + 2);
    if (take_line(line, reply) != Outcome::talking) {
      return outcome_;
    }
  }
  // Bytes that came behind the OK line are still in the buffer and are looked at now, not at the
  // next call.
  if (stage_ == Stage::greeting) {
    return take_message_header();
  }
  return outcome_;
}

BusHandshake::Outcome BusHandshake::take_line(std::string_view line, std::string& reply) {
  if (line.substr(0, 3) == "OK ") {
    reply += "BEGIN\r\n";
    reply += hello_message();
    stage_ = Stage::greeting;
    return outcome_;
  }
  // REJECTED, ERROR, or anything a bus would not say: no bus to talk to.
  stage_ = Stage::done;
  return outcome_ = Outcome::refused;
}

BusHandshake::Outcome BusHandshake::take_message_header() {
  // Still talking: the next chunk is added to these bytes.
  if (received_.size() < kFixedHeaderBytes) {
    return outcome_;
  }
  stage_ = Stage::done;
  const char order = received_[0];
  const char type = received_[1];
  if ((order != 'l' && order != 'B') || received_[3] != '\1') {
    return outcome_ = Outcome::refused;
  }
  // The first message a bus sends a new client is the answer to its Hello.
  return outcome_ = type == kMethodReturn ? Outcome::answered : Outcome::refused;
}

}  // namespace tolvenar::fltk
