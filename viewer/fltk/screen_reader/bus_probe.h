// Finding the session's accessibility bus without ever waiting on it: it is only looked for
// where the session names it, never asked of the session bus nor started, and whether it
// answers is found out on FLTK's loop while the window goes on.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tolvenar::fltk {

class BusHandshake;

// The address of the accessibility bus the session names: AT_SPI_BUS_ADDRESS, else the
// AT_SPI_BUS property of the root window of `display`; nothing when neither is set.
std::optional<std::string> named_accessibility_bus(Display* display);

// Connects to the bus at `address` and greets it, every step on FLTK's loop; calls `done`
// once, from the loop, with whether the bus answered within `patience`. A bus that refuses
// the connection, answers nonsense or says nothing in time is no bus.
class BusProbe {
 public:
  using Done = std::function<void(bool answered)>;
  BusProbe(const std::string& address, std::chrono::milliseconds patience, Done done);
  BusProbe(const BusProbe&) = delete;
  BusProbe& operator=(const BusProbe&) = delete;
  ~BusProbe();

 private:
  static void readable(int fd, void* self);
  static void timed_out(void* self);
  void finish(bool answered);

  int fd_ = -1;
  Done done_;
  std::unique_ptr<BusHandshake> handshake_;
};

// Runs `connect` on a thread of its own, where a bus that answers the probe and then stalls
// keeps only that thread waiting, never the window; calls `done` once, from FLTK's loop,
// with what `connect` returned, or with false once `patience` has passed without an answer.
// A thread given up on is left to end by itself; what it gets then is not used.
class BackgroundConnection {
 public:
  using Connect = std::function<bool()>;
  using Done = std::function<void(bool connected)>;
  BackgroundConnection(Connect connect, std::chrono::milliseconds patience, Done done);
  BackgroundConnection(const BackgroundConnection&) = delete;
  BackgroundConnection& operator=(const BackgroundConnection&) = delete;
  ~BackgroundConnection();

 private:
  struct Shared;
  static void finished(int fd, void* self);
  static void timed_out(void* self);
  void finish(bool connected);

  std::shared_ptr<Shared> shared_;
  Done done_;
};

}  // namespace tolvenar::fltk
