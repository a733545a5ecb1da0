// The first words with a message bus: where its address says to connect, and how the
// greeting goes with a bus that answers, one that refuses and one that talks nonsense.
#include "bus_handshake.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tolvenar::fltk {
namespace {

TEST(BusAddress, TheFirstLocalSocketItNames) {
  struct Case {
    const char* address;
    std::optional<UnixSocketAddress> socket;
  };
  const std::vector<Case> cases = {
      {"unix:path=/run/user/1000/at-spi/bus_0,guid=0123abcd", {{"/run/user/1000/at-spi/bus_0"}}},
      {"unix:guid=0123abcd,abstract=/tmp/dbus-XYZ", {{"/tmp/dbus-XYZ", true}}},
      {"unix:path=/tmp/with%20space%2c", {{"/tmp/with space,"}}},
      {"tcp:host=example.org,port=1;unix:path=/tmp/second", {{"/tmp/second"}}},
      {"tcp:host=example.org,port=1", std::nullopt},
      {"unix:tmpdir=/tmp", std::nullopt},  // a place to listen, not to connect to
      {"unix:path=", std::nullopt},
      {"unix:path=/tmp/bad%2", std::nullopt},
      {"unix:path=/tmp/bad%zz", std::nullopt},
      {"unix:path", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(unix_socket_of(c.address), c.socket) << c.address;
  }
}

TEST(BusHello, IsAWellFormedMethodCall) {
  const std::string hello = hello_message();
  ASSERT_EQ(hello.size() % 8, 0U);
  EXPECT_EQ(hello.substr(0, 4), std::string("l\1\0\1", 4));  // little-endian call, version 1
  EXPECT_EQ(hello.substr(4, 8), std::string("\0\0\0\0\1\0\0\0", 8));  // no body, serial 1
  const auto fields_length = static_cast<std::size_t>(static_cast<unsigned char>(hello[12]));
  EXPECT_EQ((16 + fields_length + 7) / 8 * 8, hello.size()) << "the header, padded to 8";
  for (const char* text : {"/org/freedesktop/DBus", "org.freedesktop.DBus", "Hello"}) {
    EXPECT_NE(hello.find(text), std::string::npos) << text;
  }
}

// What the bus says, chunk by chunk, and how the client must take it.
struct Exchange {
  const char* what;
  std::vector<std::string> from_bus;
  BusHandshake::Outcome outcome;
  bool says_begin;
};

// The fixed part of a reply's header: byte order, type, flags, version, body length, serial.
std::string reply_header(char type, char order = 'l') {
  return std::string{order, type, '\0', '\1'} + std::string("\0\0\0\0\1\0\0\0", 8);
}

TEST(BusHandshake, AnswersRefusalsAndNonsense) {
  using enum BusHandshake::Outcome;
  const std::vector<Exchange> exchanges = {
      {"a bus that answers", {"OK 0123abcd\r\n", reply_header('\2')}, answered, true},
      {"the same in pieces",
       {"O", "K 0123", "abcd\r", "\n", reply_header('\2').substr(0, 5),
        reply_header('\2').substr(5)},
       answered,
       true},
      {"an error for the Hello", {"OK 0123abcd\r\n", reply_header('\3')}, refused, true},
      {"authentication refused", {"REJECTED EXTERNAL\r\n"}, refused, false},
      {"not a bus at all", {"HTTP/1.1 400 Bad Request\r\n"}, refused, false},
      {"a greeting that never ends", {std::string(5000, 'x')}, refused, false},
      {"a message in no known byte order", {"OK 1\r\n", reply_header('\2', 'X')}, refused, true},
      {"silence after the OK", {"OK 0123abcd\r\n"}, talking, true},
  };
  for (const Exchange& e : exchanges) {
    SCOPED_TRACE(e.what);
    BusHandshake handshake(1000);
    EXPECT_EQ(handshake.opening(), std::string("\0AUTH EXTERNAL 31303030\r\n", 25));
    std::string sent;
    BusHandshake::Outcome outcome = talking;
    for (const std::string& chunk : e.from_bus) {
      outcome = handshake.take(chunk, sent);
    }
    EXPECT_EQ(outcome, e.outcome);
    EXPECT_EQ(sent.starts_with("BEGIN\r\n"), e.says_begin);
    if (e.says_begin) {
      EXPECT_EQ(sent.substr(7), hello_message());
    }
  }
}

}  // namespace
}  // namespace tolvenar::fltk
