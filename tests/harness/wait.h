// Bounded waiting: every wait of the tests ends by a deadline.
#pragma once

#include <chrono>
#include <thread>

namespace tolvenar::testing {

// How long a test waits for the program to show the result of one input.
constexpr auto kActionTimeout = std::chrono::milliseconds(5000);
// How long a program may take to open its window or to end.
constexpr auto kStartTimeout = std::chrono::milliseconds(15000);

// Calls `done` until it returns true or `timeout` has passed; true when it succeeded.
template <typename Predicate>
bool wait_until(std::chrono::milliseconds timeout, Predicate&& done) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    if (done()) {
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace tolvenar::testing
