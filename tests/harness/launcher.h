// How a test starts the program under test. The same tests drive the Linux program and,
// through another launcher, the Windows one; --program=PATH and --launcher=NAME choose.
#pragma once

#include "process.h"
#include "x_session.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tolvenar::testing {

// A started program; destroying it ends the process by its pid if it still runs.
class Program {
 public:
  explicit Program(ChildProcess process, std::function<void()> after_end = {})
      : process_(std::move(process)), after_end_(std::move(after_end)) {}
  Program(Program&&) = default;
  Program& operator=(Program&&) = delete;
  ~Program();

  pid_t pid() const { return process_.pid(); }
  std::optional<ExitStatus> wait_exit(std::chrono::milliseconds timeout) {
    return process_.wait_exit(timeout);
  }
  bool running() { return process_.running(); }
  void stop() { process_.stop(); }
  std::string stderr_text() const { return process_.stderr_text(); }
  std::string stdout_text() const { return process_.stdout_text(); }

 private:
  ChildProcess process_;
  std::function<void()> after_end_;  // a launcher's own clean-up, run once the process ended
};

class Launcher {
 public:
  virtual ~Launcher() = default;
  // Starts the program on `session`'s display; `dpi` is the session's, for launchers that
  // must tell the program themselves.
  virtual Program start(XSession& session, int dpi) = 0;
  // Starts the program with DISPLAY set to `display_name`, where no server listens.
  virtual Program start_without_display(const std::string& display_name) = 0;
  // The same two, with `arguments` after the program's name.
  virtual Program start_with_arguments(XSession& session, int dpi,
                                       const std::vector<std::string>& arguments) = 0;
  virtual Program start_without_display_with_arguments(
      const std::string& display_name, const std::vector<std::string>& arguments) = 0;
};

// Runs the Linux executable directly.
class NativeLauncher : public Launcher {
 public:
  explicit NativeLauncher(std::string program) : program_(std::move(program)) {}
  Program start(XSession& session, int dpi) override;
  Program start_without_display(const std::string& display_name) override;
  Program start_with_arguments(XSession& session, int dpi,
                               const std::vector<std::string>& arguments) override;
  Program start_without_display_with_arguments(const std::string& display_name,
                                               const std::vector<std::string>& arguments) override;

 private:
  std::vector<std::string> command(const std::vector<std::string>& arguments) const;

  std::string program_;
};

// The options after gtest's own: --program=PATH (default: the Linux program of this build)
// and --launcher=native|...
struct E2eOptions {
  std::string program;
  std::string launcher = "native";
};
// Reads and removes the options from argv; unknown ones are left for the caller to reject.
void parse_e2e_options(int& argc, char** argv);
const E2eOptions& e2e_options();
// True when the options run the Linux executable directly, the default.
bool native_launcher();

// The launcher the options chose; throws for an unknown name.
std::unique_ptr<Launcher> make_launcher(const E2eOptions& options);
Launcher& launcher();

}  // namespace tolvenar::testing
