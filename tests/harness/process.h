// A child process the tests start and end by its process id, with every wait bounded.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvenar::testing {

struct ExitStatus {
  bool exited = false;  // true: ended with `code`; false: killed by `signal`
  int code = 0;
  int signal = 0;

  bool success() const { return exited && code == 0; }
  std::string describe() const;
};

using Environment = std::vector<std::pair<std::string, std::string>>;

struct SpawnOptions {
  explicit SpawnOptions(std::vector<std::string> args, Environment variables = {})
      : argv(std::move(args)), env(std::move(variables)) {}

  std::vector<std::string> argv;       // argv[0] is looked up in PATH
  Environment env;                     // set or replaced in the child
  std::vector<std::string> unset_env;  // removed in the child
  int inherit_fd = -1;  // one more descriptor the child keeps open (Xvfb's -displayfd)
};

class ChildProcess {
 public:
  // Throws std::runtime_error when the process cannot be started.
  explicit ChildProcess(const SpawnOptions& options);
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&&) = delete;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // Ends the process if it still runs: SIGTERM, a bounded wait, then SIGKILL.
  ~ChildProcess();

  pid_t pid() const { return pid_; }
  // Taken just before the fork, so that what the child prints of its own clock lines up.
  std::chrono::steady_clock::time_point started() const { return started_; }

  // Waits at most `timeout` for the process to end; nothing when it is still running.
  std::optional<ExitStatus> wait_exit(std::chrono::milliseconds timeout);
  bool running() { return !wait_exit(std::chrono::milliseconds(0)).has_value(); }

  // Sends `signal` to this process only.
  void send_signal(int signal);

  // SIGTERM, up to `grace` for it to end, then SIGKILL and a bounded wait.
  void stop(std::chrono::milliseconds grace = std::chrono::milliseconds(2000));

  // What the process wrote to stdout and stderr; both go to files readable at any time.
  std::string stdout_text() const;
  std::string stderr_text() const;

 private:
  pid_t pid_ = -1;
  std::chrono::steady_clock::time_point started_;
  std::optional<ExitStatus> status_;
  int stdout_fd_ = -1;  // unlinked files: nothing is left behind, however the test ends
  int stderr_fd_ = -1;
};

// Runs a short helper command (xdotool, say) to its end, at most `timeout`; throws when it
// does not end in time or ends with a failure.
std::string run_command(const SpawnOptions& options,
                        std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));

// A field of /proc/PID/status in KiB ("VmHWM" is the peak resident memory); nothing when the
// process or the field is not there.
std::optional<long> status_kib(pid_t pid, std::string_view field);
inline std::optional<long> peak_resident_kib(pid_t pid) { return status_kib(pid, "VmHWM"); }

// From now on a process that a child of this one leaves behind (a daemon whose parent has
// gone) becomes this process's child instead of init's, so that a test can see it and end it.
void adopt_orphans();

// The processes whose parent is `parent` now.
std::vector<pid_t> children_of(pid_t parent);

// Every process below `root` now, each listed after its parent; `root` not among them.
std::vector<pid_t> descendants_of(pid_t root);

// Ends `pid`, a child of this process: SIGTERM, a bounded wait, SIGKILL; and reaps it. A
// process that is not this one's child is left alone.
void end_child(pid_t pid);

// Ends, in their order, those of `pids` that are this process's children by then: a process
// whose parent is ended in the meantime comes to this one (adopt_orphans) before its turn.
void end_children_among(const std::vector<pid_t>& pids);

}  // namespace tolvenar::testing
