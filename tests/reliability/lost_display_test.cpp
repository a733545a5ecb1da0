// The X server going away under the running program: it ends at once, by itself, with one
// line saying why.
#include <gtest/gtest.h>

#include "chart_watch.h"
#include "launcher.h"
#include "wait.h"
#include "x_session.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

namespace tolvenar::testing {
namespace {

// What a killed server leaves in /tmp: a socket nobody listens on, a lock file naming a
// process that is gone. A live one belongs to another server that took the number since.
bool stale_socket(const std::string& number) {
  const std::string path = "/tmp/.X11-unix/X" + number;
  if (!std::filesystem::exists(path)) {
    return false;
  }
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return false;  // unknown, so not ours to remove
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  const bool refused =
      connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0;
  close(fd);
  return refused;
}

bool stale_lock(const std::string& number) {
  pid_t owner = 0;
  return std::ifstream("/tmp/.X" + number + "-lock") >> owner && kill(owner, 0) != 0;
}

TEST(LostDisplay, ProgramEndsWithinASecondWithOneLineAndAFailureStatus) {
  XSession session;
  const ChartView chart(session.dpi());
  Program program = launcher().start(session, session.dpi());
  ASSERT_TRUE(wait_for_chart_window(session, chart, kStartTimeout));

  const std::string number = session.display_name().substr(1);
  session.kill_server();
  const auto killed = std::chrono::steady_clock::now();
  const std::optional<ExitStatus> status = program.wait_exit(std::chrono::milliseconds(1000));
  ASSERT_TRUE(status) << "still running 1 s after the X server went away";
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - killed);

  // Ended by itself (not by a signal, so no core dump) and not with success.
  EXPECT_TRUE(status->exited) << status->describe();
  EXPECT_NE(status->code, 0) << status->describe();
  const std::string message = program.stderr_text();
  ASSERT_FALSE(message.empty()) << "nothing on stderr";
  EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
  EXPECT_EQ(message.back(), '\n') << message;
  EXPECT_FALSE(stale_socket(number)) << "/tmp/.X11-unix/X" << number << " is left behind";
  EXPECT_FALSE(stale_lock(number)) << "/tmp/.X" << number << "-lock is left behind";
  std::printf("lost display: ended after %lld ms, %s, said: %s",
              static_cast<long long>(took.count()), status->describe().c_str(), message.c_str());
}

}  // namespace
}  // namespace tolvenar::testing
