/*
 * Starts child processes with captured output, waits for them and ends them, and also tracks down
 * processes that those children left behind. A ChildProcess forks once, and wait_exit alone reaps
 * it and keeps its status, which the other methods consult before they signal the pid. For daemons
 * that outlive their parents, adopt_orphans must be called before those parents end,
 * descendants_of taken while the tree is still whole, and end_children_among run on that list
 * afterwards.
 */
#include "process.h"

#include "wait.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace tolvenar::testing {

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(5);

// Whether `pid` has ended and is reaped now, or is no child of this process to reap.
bool reaped(pid_t pid) {
  int status = 0;
  const pid_t done = waitpid(pid, &status, WNOHANG);
  // waitpid gives 0 while the child still runs, which counts as not reaped. ECHILD counts as done,
  // so that nobody waits for a pid that can never be collected here.
  return done == pid || (done < 0 && errno == ECHILD);
}

// An anonymous file for a child's output: created, then unlinked at once.
int make_capture_file(const char* tag) {
  std::string path = "/tmp/tolvenar-e2e-" + std::string(tag) + "-XXXXXX";
  // O_CLOEXEC keeps this descriptor out of started programs; the copies that dup2 makes in the
  // child do not carry the flag.
  const int fd = mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) {
    throw std::runtime_error("cannot create a temporary file: " + std::string(strerror(errno)));
  }
  unlink(path.c_str());
  return fd;
}

// The child writes through the same open file, so its offset is shared. pread keeps a position of
// its own, where read would move the place of the child's next write. A read error ends the text
// like the end of the file does.
std::string read_all(int fd) {
  std::string text;
  if (fd < 0) {
    return text;
  }
  char buffer[4096];
  off_t at = 0;
  while (true) {
    const ssize_t got = pread(fd, buffer, sizeof buffer, at);
    if (got <= 0) {
      return text;
    }
    text.append(buffer, static_cast<std::size_t>(got));
    at += got;
  }
}

// Inherited entries named in env or unset_env are dropped before env is appended, so no name
// appears twice on that account, and a name in both lists ends up set.
std::vector<std::string> child_environment(const SpawnOptions& options) {
  std::vector<std::string> result;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view line(*entry);
    const std::string_view key = line.substr(0, line.find('='));
    bool replaced = false;
    for (const auto& [name, value] : options.env) {
      replaced = replaced || key == name;
    }
    for (const std::string& name : options.unset_env) {
      replaced = replaced || key == name;
    }
    if (!replaced) {
      result.emplace_back(line);
    }
  }
  for (const auto& [name, value] : options.env) {
    result.push_back(name + "=" + value);
  }
  // A sanitizer build's process lists the leak suppressions it used when it ends, on the
  // stderr that a test reads as the program's own words: the list is left out, first so that
  // a test's own setting wins. A fault found is still reported, and still fails the process.
  constexpr std::string_view kLeakOptions = "LSAN_OPTIONS=";
  constexpr std::string_view kNoList = "print_suppressions=0";
  bool leak_options = false;
  for (std::string& entry : result) {
    if (entry.starts_with(kLeakOptions)) {
      // For example, LSAN_OPTIONS=a=1 becomes LSAN_OPTIONS=print_suppressions=0:a=1.
      entry.insert(kLeakOptions.size(), std::string(kNoList) + ":");
      leak_options = true;
    }
  }
  if (!leak_options) {
    result.push_back(std::string(kLeakOptions) + std::string(kNoList));
  }
  return result;
}

}  // namespace

std::string ExitStatus::describe() const {
  if (exited) {
    return "exit status " + std::to_string(code);
  }
  return "signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
}

ChildProcess::ChildProcess(const SpawnOptions& options) {
  if (options.argv.empty()) {
    throw std::runtime_error("no program to start");
  }
  stdout_fd_ = make_capture_file("out");
  stderr_fd_ = make_capture_file("err");
  // Everything the child needs is prepared before fork: it only calls async-signal-safe
  // functions afterwards.
  std::vector<std::string> env = child_environment(options);
  // The pointers lead into the strings of env, which must not be changed or moved from here until
  // exec; the same holds for args and argv below.
  std::vector<char*> envp;
  for (std::string& entry : env) {
    envp.push_back(entry.data());
  }
  envp.push_back(nullptr);
  std::vector<std::string> args = options.argv;
  std::vector<char*> argv;
  for (std::string& arg : args) {
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);
  const int out_fd = stdout_fd_;
  const int err_fd = stderr_fd_;

  started_ = std::chrono::steady_clock::now();
  pid_ = fork();
  if (pid_ == 0) {
    // A test process that dies without its destructors must not leave servers behind.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    dup2(out_fd, STDOUT_FILENO);
    dup2(err_fd, STDERR_FILENO);
    const int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null_fd >= 0) {
      dup2(null_fd, STDIN_FILENO);
    }
    // Cleared in the child only, so the descriptor keeps its flag in this process and does not
    // pass to other children by this.
    if (options.inherit_fd >= 0) {
      fcntl(options.inherit_fd, F_SETFD, 0);
    }
    execvpe(argv[0], argv.data(), envp.data());
    // Reached only when exec failed. _exit skips the exit handlers and buffered output copied from
    // the test process. The constructor still succeeds, and the failure shows later as exit status
    // 127.
    _exit(127);
  }
  const int fork_errno = errno;
  if (pid_ < 0) {
    throw std::runtime_error("cannot start " + options.argv[0] + ": " + strerror(fork_errno));
  }
}

// The source is left with -1 for the pid and both descriptors, so its destructor neither stops the
// process nor closes the files.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      started_(other.started_),
      status_(other.status_),
      stdout_fd_(std::exchange(other.stdout_fd_, -1)),
      stderr_fd_(std::exchange(other.stderr_fd_, -1)) {}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) {
    stop();
  }
  for (const int fd : {stdout_fd_, stderr_fd_}) {
    if (fd >= 0) {
      close(fd);
    }
  }
}

std::optional<ExitStatus> ChildProcess::wait_exit(std::chrono::milliseconds timeout) {
  // A child can be reaped only once, so later calls answer from the stored status.
  if (status_ || pid_ <= 0) {
    return status_;
  }
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    int raw = 0;
    const pid_t done = waitpid(pid_, &raw, WNOHANG);
    if (done == pid_) {
      ExitStatus status;
      status.exited = WIFEXITED(raw);
      status.code = status.exited ? WEXITSTATUS(raw) : 0;
      status.signal = WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
      status_ = status;
      return status_;
    }
    if (done < 0 && errno != EINTR) {
      return std::nullopt;
    }
    // Checked after waitpid, so a timeout of zero still looks once; stop relies on that.
    if (std::chrono::steady_clock::now() >= deadline) {
      return std::nullopt;
    }
    std::this_thread::sleep_for(kPollInterval);
  }
}

void ChildProcess::send_signal(int signal) {
  // Once the status is stored the pid has been reaped and the system may give it to another
  // process, so it is no longer signalled.
  if (pid_ > 0 && !status_) {
    kill(pid_, signal);
  }
}

void ChildProcess::stop(std::chrono::milliseconds grace) {
  if (pid_ <= 0 || wait_exit(std::chrono::milliseconds(0))) {
    return;
  }
  send_signal(SIGTERM);
  if (wait_exit(grace)) {
    return;
  }
  send_signal(SIGKILL);
  wait_exit(std::chrono::milliseconds(5000));
}

std::string ChildProcess::stdout_text() const { return read_all(stdout_fd_); }
std::string ChildProcess::stderr_text() const { return read_all(stderr_fd_); }

// When the time runs out, the exception destroys `process`, which stops the command before the
// caller sees the error.
std::string run_command(const SpawnOptions& options, std::chrono::milliseconds timeout) {
  ChildProcess process(options);
  const std::optional<ExitStatus> status = process.wait_exit(timeout);
  if (!status) {
    std::string command;
    for (const std::string& arg : options.argv) {
      command.append(command.empty() ? "" : " ").append(arg);
    }
    throw std::runtime_error("'" + command + "' did not finish within " +
                             std::to_string(timeout.count()) + " ms");
  }
  if (!status->success()) {
    throw std::runtime_error(options.argv[0] + " failed (" + status->describe() +
                             "): " + process.stderr_text());
  }
  return process.stdout_text();
}

// Reads the first word of each line and skips the rest: for "VmRSS: 1234 kB" the field "VmRSS"
// gives 1234. A process that is gone or a field that is absent gives nothing.
std::optional<long> status_kib(pid_t pid, std::string_view field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  const std::string wanted = std::string(field) + ":";
  std::string key;
  while (status >> key) {
    if (key == wanted) {
      long kib = 0;
      if (status >> kib) {
        return kib;
      }
      return std::nullopt;
    }
    status.ignore(4096, '\n');
  }
  return std::nullopt;
}

// Holds for the whole process from here on: descendants that lose their parent become its
// children, which lets waitpid collect them.
void adopt_orphans() { prctl(PR_SET_CHILD_SUBREAPER, 1); }

// The kernel lists children under the thread that created them, so every task is visited. A
// process whose task folder cannot be opened gives an empty list.
std::vector<pid_t> children_of(pid_t parent) {
  std::vector<pid_t> children;
  const std::filesystem::path tasks = "/proc/" + std::to_string(parent) + "/task";
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    std::ifstream in(task.path() / "children");
    pid_t child = 0;
    while (in >> child) {
      children.push_back(child);
    }
  }
  return children;
}

// The list grows while it is walked, hence the index: push_back may invalidate iterators. If the
// root has children 11 and 12, and 11 has child 13, the result is 11, 12, 13, without the root.
// Parents come before their children, as end_children_among needs.
std::vector<pid_t> descendants_of(pid_t root) {
  std::vector<pid_t> found = children_of(root);
  for (std::size_t i = 0; i < found.size(); ++i) {
    for (const pid_t child : children_of(found[i])) {
      found.push_back(child);
    }
  }
  return found;
}

// A pid that is not a child of this process counts as reaped, so it is never signalled.
void end_child(pid_t pid) {
  if (reaped(pid)) {
    return;
  }
  kill(pid, SIGTERM);
  if (wait_until(std::chrono::milliseconds(2000), [&] { return reaped(pid); })) {
    return;
  }
  kill(pid, SIGKILL);
  wait_until(std::chrono::milliseconds(5000), [&] { return reaped(pid); });
}

void end_children_among(const std::vector<pid_t>& pids) {
  for (const pid_t pid : pids) {
    // Read again for each pid, because ending one process can bring its children here: if 11 is
    // the parent of 13, then 13 is listed only after 11 has gone. A pid that is not listed is
    // passed over.
    const std::vector<pid_t> mine = children_of(getpid());
    if (std::find(mine.begin(), mine.end(), pid) != mine.end()) {
      end_child(pid);
    }
  }
}

}  // namespace tolvenar::testing
