#include "display_connection.h"

#include "say.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace tolvenar::fltk {

namespace {

// The core protocol's error names, by code; extensions' codes come after these.
constexpr std::array<const char*, 18> kCoreErrorNames = {
    "",          "BadRequest", "BadValue",    "BadWindow",   "BadPixmap", "BadAtom",
    "BadCursor", "BadFont",    "BadMatch",    "BadDrawable", "BadAccess", "BadAlloc",
    "BadColor",  "BadGC",      "BadIDChoice", "BadName",     "BadLength", "BadImplementation"};

// The refusals said so far. A peer may free the program's resources (X keeps no bounds
// between the clients of one display), and a server short of memory refuses the same
// requests on every redraw: each distinct refusal is said once, and only so many in all.
struct Refusal {
  int error_code;
  int request_code;
  int minor_code;
  friend bool operator==(const Refusal&, const Refusal&) = default;
};
constexpr std::size_t kMaxRefusalsSaid = 8;
std::array<Refusal, kMaxRefusalsSaid> refusals_said{};
std::size_t refusals_said_count = 0;
bool said_no_more = false;

void say_refusal(const Refusal& refusal) {
  // Named without asking Xlib, whose texts come from a file.
  if (static_cast<std::size_t>(refusal.error_code) < kCoreErrorNames.size()) {
    say("the X server refused a request: %s (request %d.%d)",
        kCoreErrorNames[static_cast<std::size_t>(refusal.error_code)], refusal.request_code,
        refusal.minor_code);
  } else {
    say("the X server refused a request: error %d (request %d.%d)", refusal.error_code,
        refusal.request_code, refusal.minor_code);
  }
}

int refused_request(Display* /*display*/, XErrorEvent* error) {
  if (error->error_code == BadWindow || error->error_code == BadDrawable) {
    return 0;
  }
  const Refusal refusal{error->error_code, error->request_code, error->minor_code};
  const auto said_end = refusals_said.begin() + static_cast<std::ptrdiff_t>(refusals_said_count);
  if (std::find(refusals_said.begin(), said_end, refusal) != said_end) {
    return 0;
  }
  if (refusals_said_count < refusals_said.size()) {
    refusals_said[refusals_said_count++] = refusal;
    say_refusal(refusal);
  } else if (!said_no_more) {
    said_no_more = true;
    say("the X server refused other requests too; no more are said");
  }
  return 0;
}

// Where the program's own last words go: stderr, or while the connection is made and stderr
// is set aside, the stream it stands for.
int real_stderr = STDERR_FILENO;

int lost_display(Display* display) {
  // The X library may have lost it before XOpenDisplay returns, while stderr is set aside.
  say_on(real_stderr, "lost the connection to display %s", DisplayString(display));
  // Not exit(): nothing may talk to the dead connection on the way out.
  _exit(1);
}

// While the connection is made, what is written to stderr goes to memory instead: a server
// that refuses the connection gives its reason, which the X library writes out as it stands,
// lines and all. Afterwards stderr is what it was; the text is the caller's to pass on or to
// put in its own words. Where stderr cannot be set aside, nothing is caught.
class CaughtStderr {
 public:
  CaughtStderr() : memory_(memfd_create("tolvenar-stderr", MFD_CLOEXEC)) {
    if (memory_ < 0) {
      return;
    }
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    if (saved_ < 0 || dup2(memory_, STDERR_FILENO) < 0) {
      end();
      return;
    }
    real_stderr = saved_;
  }
  CaughtStderr(const CaughtStderr&) = delete;
  CaughtStderr& operator=(const CaughtStderr&) = delete;
  ~CaughtStderr() { end(); }

  // Gives stderr back, and what was written to it meanwhile.
  std::string end() {
    std::string text;
    if (saved_ >= 0) {
      std::fflush(stderr);
      if (!give_back()) {
        // Every later word would go to memory unread: say why on the real stderr and stop.
        say_on(saved_, "cannot give stderr back (%s)", std::strerror(errno));
        _exit(1);
      }
      real_stderr = STDERR_FILENO;
      close(saved_);
      saved_ = -1;
      std::array<char, 512> buffer{};
      for (off_t at = 0;;) {
        const ssize_t got = pread(memory_, buffer.data(), buffer.size(), at);
        if (got <= 0) {
          break;
        }
        text.append(buffer.data(), static_cast<std::size_t>(got));
        at += got;
      }
    }
    if (memory_ >= 0) {
      close(memory_);
      memory_ = -1;
    }
    return text;
  }

 private:
  // dup2 onto an open descriptor fails only while a signal or another thread's open gets in
  // the way: it is tried again then.
  bool give_back() const {
    for (int tries = 0; tries < 100; ++tries) {
      if (dup2(saved_, STDERR_FILENO) >= 0) {
        return true;
      }
      if (errno != EINTR && errno != EBUSY) {
        return false;
      }
    }
    return false;
  }

  int memory_;
  int saved_ = -1;
};

// The reason as one line, flattened as the program says every line, and no space at its start
// either: it follows the program's own words.
std::string one_line(std::string text) {
  text = flattened(std::move(text));
  return text.substr(std::min(text.find_first_not_of(' '), text.size()));
}

}  // namespace

Display* open_display_or_exit() {
  XSetErrorHandler(refused_request);
  XSetIOErrorHandler(lost_display);
  CaughtStderr caught;
  Display* display = XOpenDisplay(nullptr);
  const std::string said = caught.end();
  if (display != nullptr) {
    // Not a refusal: whatever else came meanwhile goes out as it was.
    std::fputs(said.c_str(), stderr);
    return display;
  }
  const char* name = XDisplayName(nullptr);
  const std::string reason = one_line(said);
  if (name == nullptr || *name == '\0') {
    say("cannot open display (DISPLAY is not set)");
  } else if (!reason.empty()) {
    say("cannot open display %s: the X server refused the connection (%s)", name, reason.c_str());
  } else {
    say("cannot open display %s", name);
  }
  std::exit(1);
}

}  // namespace tolvenar::fltk
