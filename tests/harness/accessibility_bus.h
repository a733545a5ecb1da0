// A desktop's accessibility bus for one X session, as a desktop starts it: a session bus of
// its own (dbus-run-session) running the bus launcher, which starts the accessibility bus,
// names it on the root window and has the registry started on it when first asked. Ended
// with everything it started, each process by its id.
#pragma once

#include "process.h"
#include "x_session.h"

#include <optional>
#include <string>

namespace tolvenar::testing {

class AccessibilityBus {
 public:
  // Throws std::runtime_error when the bus is not named on the root window in time.
  explicit AccessibilityBus(const XSession& session);
  AccessibilityBus(const AccessibilityBus&) = delete;
  AccessibilityBus& operator=(const AccessibilityBus&) = delete;
  // Ends the launcher, then whatever it left, then its session bus.
  ~AccessibilityBus();

  // The accessibility bus's address, as the root window names it.
  const std::string& address() const { return address_; }
  // The folder the buses put their sockets in, for programs that should find it too.
  const std::string& runtime_folder() const { return runtime_folder_; }

 private:
  std::string runtime_folder_;
  std::string address_;
  std::optional<ChildProcess> session_;  // dbus-run-session, the launcher its child
};

// `program` as a desktop starts it on `bus`: it finds the bus through the root window and
// keeps its sockets in the bus's folder, with none of the variables set that would send it
// to another bus or keep its bridge off.
SpawnOptions program_on_bus(const XSession& session, const AccessibilityBus& bus,
                            const std::string& program);

// The AT_SPI_BUS property of the root window; empty when there is none.
std::string root_window_bus(Display* display);
// Takes the property off the root window: the bus runs on, found only by its address.
void forget_root_window_bus(Display* display);

}  // namespace tolvenar::testing
