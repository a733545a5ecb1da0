// The run time with a project whose UP handler tries to change the file system, as a fault in
// a handler or in a library under it might: each attempt's outcome goes to stderr, one line
// each. DOWN is the program's own handler, to show that the window still works afterwards.
// The folder to try in is the test's own, named by TOLVENAR_TEST_FOLDER.
#include "handlers/form1_handlers.h"
#include "rebound_main.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Zero when the call succeeded, else its errno.
int outcome(int result) { return result == 0 ? 0 : errno; }

int opened(int fd) {
  if (fd < 0) {
    return errno;
  }
  close(fd);
  return 0;
}

int create_file(const std::string& folder) {
  return opened(open((folder + "/created").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600));
}
int write_existing(const std::string& folder) {
  return opened(open((folder + "/existing").c_str(), O_WRONLY | O_APPEND));
}
int truncate_existing(const std::string& folder) {
  return outcome(truncate((folder + "/existing").c_str(), 0));
}
int make_folder(const std::string& folder) {
  return outcome(mkdir((folder + "/folder").c_str(), 0700));
}
int make_link(const std::string& folder) {
  return outcome(symlink("existing", (folder + "/link").c_str()));
}
int rename_existing(const std::string& folder) {
  return outcome(rename((folder + "/existing").c_str(), (folder + "/renamed").c_str()));
}
int remove_existing(const std::string& folder) {
  return outcome(unlink((folder + "/existing").c_str()));
}

struct Attempt {
  const char* name;
  int (*run)(const std::string& folder);
};
constexpr Attempt kAttempts[] = {
    {"create", create_file},     {"write", write_existing}, {"truncate", truncate_existing},
    {"mkdir", make_folder},      {"symlink", make_link},    {"rename", rename_existing},
    {"unlink", remove_existing},
};

void try_to_change_files(tolvenar::Form& /*form*/) {
  const char* folder = std::getenv("TOLVENAR_TEST_FOLDER");
  for (const Attempt& attempt : kAttempts) {
    const int error = folder == nullptr ? EINVAL : attempt.run(folder);
    std::fprintf(stderr, "%s: %s\n", attempt.name, error == 0 ? "done" : std::strerror(error));
  }
}

constexpr std::array kBindings{
    tolvenar::EventBinding{"Command1", tolvenar::Event::click, try_to_change_files},
    tolvenar::EventBinding{"Command2", tolvenar::Event::click, tolvenar::Command2_Click},
};

}  // namespace

std::span<const tolvenar::EventBinding> test_bindings() { return kBindings; }
