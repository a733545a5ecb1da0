#include "confinement.h"

#include <linux/landlock.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

namespace tolvenar::fltk {

namespace {

// Debian 12's kernel headers stop at the second version of the interface; later rights are
// numbered here from the kernel's own definition.
constexpr std::uint64_t kAccessTruncate = 1ULL << 14;

// Every right that changes the file system, with the first interface version that knows it.
// A ruleset that handles a right and has no rule granting it forbids it everywhere.
struct ChangeRight {
  int since_version;
  std::uint64_t right;
};
constexpr ChangeRight kChangeRights[] = {
    {1, LANDLOCK_ACCESS_FS_WRITE_FILE},   // open a file for writing
    {1, LANDLOCK_ACCESS_FS_REMOVE_DIR},   // remove or rename a folder
    {1, LANDLOCK_ACCESS_FS_REMOVE_FILE},  // unlink or rename a file
    {1, LANDLOCK_ACCESS_FS_MAKE_CHAR},    // create, link or rename to: a character device
    {1, LANDLOCK_ACCESS_FS_MAKE_DIR},     // ... a folder
    {1, LANDLOCK_ACCESS_FS_MAKE_REG},     // ... a regular file
    {1, LANDLOCK_ACCESS_FS_MAKE_SOCK},    // ... a named socket
    {1, LANDLOCK_ACCESS_FS_MAKE_FIFO},    // ... a named pipe
    {1, LANDLOCK_ACCESS_FS_MAKE_BLOCK},   // ... a block device
    {1, LANDLOCK_ACCESS_FS_MAKE_SYM},     // ... a symbolic link
    {2, LANDLOCK_ACCESS_FS_REFER},        // link or rename across folders
    {3, kAccessTruncate},                 // truncate
};

// Closes the ruleset's descriptor on every way out.
class ScopedDescriptor {
 public:
  explicit ScopedDescriptor(int fd) : fd_(fd) {}
  ScopedDescriptor(const ScopedDescriptor&) = delete;
  ScopedDescriptor& operator=(const ScopedDescriptor&) = delete;
  ~ScopedDescriptor() {
    if (fd_ >= 0) {
      close(fd_);
    }
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// The highest interface version the running kernel offers; 0 or less without Landlock.
long landlock_version() {
  return syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
}

}  // namespace

void forbid_file_changes() {
  const long version = landlock_version();
  if (version < 1) {
    return;
  }
  landlock_ruleset_attr ruleset{};
  for (const ChangeRight& entry : kChangeRights) {
    if (version >= entry.since_version) {
      ruleset.handled_access_fs |= entry.right;
    }
  }
  const ScopedDescriptor descriptor(
      static_cast<int>(syscall(SYS_landlock_create_ruleset, &ruleset, sizeof ruleset, 0U)));
  if (descriptor.get() < 0) {
    return;
  }
  // Required of an unprivileged process; the program starts no other program, so it loses
  // nothing by it.
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
    return;
  }
  // A failure leaves the process as it was before; the confinement is a second line behind
  // a program that writes nothing, not a condition for running it.
  syscall(SYS_landlock_restrict_self, descriptor.get(), 0U);
}

}  // namespace tolvenar::fltk
