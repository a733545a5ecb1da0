/*
 * Reads the test binary's own options and starts the program under test as they say. Parsing fills
 * one shared options object, and the first call of launcher() makes the launcher kept for the rest
 * of the run, so parsing must come before it.
 */
#include "launcher.h"

#include <cstring>
#include <stdexcept>

namespace tolvenar::testing {

namespace {

E2eOptions& mutable_options() {
  static E2eOptions options{.program = TOLVENAR_DEFAULT_PROGRAM};
  return options;
}

}  // namespace

// The explicit stop is needed because process_ is destroyed only after this body, and after_end_
// must not run beside a live process.
Program::~Program() {
  process_.stop();
  if (after_end_) {
    after_end_();
  }
}

Program NativeLauncher::start(XSession& session, int /*dpi*/) {
  // The session's own server carries the dpi; no other resource or variable is passed.
  return Program(ChildProcess(SpawnOptions({program_}, session.environment())));
}

// Only DISPLAY is replaced; the child still inherits the other variables of the test process.
Program NativeLauncher::start_without_display(const std::string& display_name) {
  return Program(ChildProcess(SpawnOptions({program_}, {{"DISPLAY", display_name}})));
}

std::vector<std::string> NativeLauncher::command(const std::vector<std::string>& arguments) const {
  std::vector<std::string> argv = {program_};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return argv;
}

Program NativeLauncher::start_with_arguments(XSession& session, int /*dpi*/,
                                             const std::vector<std::string>& arguments) {
  return Program(ChildProcess(SpawnOptions(command(arguments), session.environment())));
}

Program NativeLauncher::start_without_display_with_arguments(
    const std::string& display_name, const std::vector<std::string>& arguments) {
  return Program(ChildProcess(SpawnOptions(command(arguments), {{"DISPLAY", display_name}})));
}

// Closes the gaps in place: {t, --program=a, -x} becomes {t, -x} with argc 2. The write position
// never passes the read position, so no unread argument is lost.
void parse_e2e_options(int& argc, char** argv) {
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--program=")) {
      mutable_options().program = arg.substr(std::strlen("--program="));
    } else if (arg.starts_with("--launcher=")) {
      mutable_options().launcher = arg.substr(std::strlen("--launcher="));
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  argv[argc] = nullptr;
}

const E2eOptions& e2e_options() { return mutable_options(); }

bool native_launcher() { return e2e_options().launcher == "native"; }

Launcher& launcher() {
  static const std::unique_ptr<Launcher> chosen = make_launcher(e2e_options());
  return *chosen;
}

}  // namespace tolvenar::testing
