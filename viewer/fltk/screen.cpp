#include "screen.h"

#include <X11/Xatom.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace tolvenar::fltk {

namespace {

constexpr int kFallbackDotsPerInch = 96;
// A resolution outside this range is a broken setting, not a screen.
constexpr double kMinDotsPerInch = 24;
constexpr double kMaxDotsPerInch = 960;
// Long enough for a busy window manager, short enough not to delay the start noticeably.
constexpr auto kFrameProbeTimeout = std::chrono::milliseconds(500);

struct XrmDatabaseDeleter {
  void operator()(_XrmHashBucketRec* database) const { XrmDestroyDatabase(database); }
};

struct XFreeDeleter {
  void operator()(void* data) const { XFree(data); }
};

// Destroys a window of ours on every way out.
class ScopedWindow {
 public:
  ScopedWindow(Display* display, Window window) : display_(display), window_(window) {}
  ScopedWindow(const ScopedWindow&) = delete;
  ScopedWindow& operator=(const ScopedWindow&) = delete;
  ~ScopedWindow() { XDestroyWindow(display_, window_); }
  Window get() const { return window_; }

 private:
  Display* display_;
  Window window_;
};

int lost_display(Display* display) {
  std::fprintf(stderr, "tolvenar: lost the connection to display %s\n", DisplayString(display));
  // Not exit(): nothing may talk to the dead connection on the way out.
  _exit(1);
}

bool usable(double dots_per_inch) {
  return std::isfinite(dots_per_inch) && dots_per_inch >= kMinDotsPerInch &&
         dots_per_inch <= kMaxDotsPerInch;
}

double xft_dots_per_inch(Display* display) {
  const char* resources = XResourceManagerString(display);
  if (resources == nullptr) {
    return 0;
  }
  XrmInitialize();
  const std::unique_ptr<_XrmHashBucketRec, XrmDatabaseDeleter> database(
      XrmGetStringDatabase(resources));
  char* type = nullptr;
  XrmValue value{};
  if (!database || XrmGetResource(database.get(), "Xft.dpi", "Xft.Dpi", &type, &value) == False ||
      value.addr == nullptr) {
    return 0;
  }
  return std::strtod(value.addr, nullptr);
}

bool window_manager_supports(Display* display, Atom wanted) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  const Atom supported = XInternAtom(display, "_NET_SUPPORTED", False);
  if (XGetWindowProperty(display, DefaultRootWindow(display), supported, 0, 4096, False, XA_ATOM,
                         &type, &format, &count, &after, &data) != Success ||
      data == nullptr) {
    return false;
  }
  const std::unique_ptr<unsigned char, XFreeDeleter> owned(data);
  const auto* atoms = reinterpret_cast<const Atom*>(data);
  for (unsigned long i = 0; i < count; ++i) {
    if (atoms[i] == wanted) {
      return true;
    }
  }
  return false;
}

bool read_frame_extents(Display* display, Window window, Atom property, FrameExtents& out) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, property, 0, 4, False, XA_CARDINAL, &type, &format,
                         &count, &after, &data) != Success ||
      data == nullptr) {
    return false;
  }
  const std::unique_ptr<unsigned char, XFreeDeleter> owned(data);
  if (format != 32 || count != 4) {
    return false;
  }
  const auto* values = reinterpret_cast<const long*>(data);
  out = {static_cast<int>(values[0]), static_cast<int>(values[1]), static_cast<int>(values[2]),
         static_cast<int>(values[3])};
  return true;
}

Atom frame_extents_atom(Display* display) {
  return XInternAtom(display, "_NET_FRAME_EXTENTS", False);
}

}  // namespace

Display* open_display_or_exit() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    const char* name = XDisplayName(nullptr);
    if (name == nullptr || *name == '\0') {
      std::fprintf(stderr, "tolvenar: cannot open display (DISPLAY is not set)\n");
    } else {
      std::fprintf(stderr, "tolvenar: cannot open display %s\n", name);
    }
    std::exit(1);
  }
  return display;
}

void end_program_when_display_is_lost() { XSetIOErrorHandler(lost_display); }

int screen_dots_per_inch(Display* display) {
  const double from_resource = xft_dots_per_inch(display);
  if (usable(from_resource)) {
    return static_cast<int>(std::lround(from_resource));
  }
  const int screen = DefaultScreen(display);
  const int width_mm = DisplayWidthMM(display, screen);
  if (width_mm > 0) {
    const double from_size = DisplayWidth(display, screen) * 25.4 / width_mm;
    if (usable(from_size)) {
      return static_cast<int>(std::lround(from_size));
    }
  }
  return kFallbackDotsPerInch;
}

FrameExtents expected_frame_extents(Display* display, int width, int height) {
  FrameExtents extents;
  const Atom request = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
  const Atom property = frame_extents_atom(display);
  if (!window_manager_supports(display, request)) {
    return extents;
  }
  XSetWindowAttributes attributes{};
  attributes.event_mask = PropertyChangeMask;
  const ScopedWindow probe(
      display,
      XCreateWindow(display, DefaultRootWindow(display), 0, 0, static_cast<unsigned>(width),
                    static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                    CWEventMask, &attributes));
  // A fixed size gets a thinner frame than a resizable one from some window managers.
  XSizeHints hints{};
  hints.flags = PMinSize | PMaxSize;
  hints.min_width = hints.max_width = width;
  hints.min_height = hints.max_height = height;
  XSetWMNormalHints(display, probe.get(), &hints);

  XEvent message{};
  message.xclient.type = ClientMessage;
  message.xclient.window = probe.get();
  message.xclient.message_type = request;
  message.xclient.format = 32;
  XSendEvent(display, DefaultRootWindow(display), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &message);
  XFlush(display);

  const auto deadline = std::chrono::steady_clock::now() + kFrameProbeTimeout;
  while (std::chrono::steady_clock::now() < deadline) {
    XEvent event;
    while (XCheckTypedWindowEvent(display, probe.get(), PropertyNotify, &event)) {
      if (event.xproperty.atom == property &&
          read_frame_extents(display, probe.get(), property, extents)) {
        return extents;
      }
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd connection{.fd = ConnectionNumber(display), .events = POLLIN, .revents = 0};
    poll(&connection, 1, static_cast<int>(std::max<long>(left.count(), 0)));
    XEventsQueued(display, QueuedAfterReading);
  }
  return extents;
}

std::optional<FrameExtents> watch_frame_extents(Display* display, Window window) {
  // Added to the toolkit's own selection, which a second XSelectInput would replace.
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, window, &attributes) == 0) {
    return std::nullopt;
  }
  XSelectInput(display, window, attributes.your_event_mask | PropertyChangeMask);
  // Read after the selection: a change before it shows here, one after it as an event.
  FrameExtents extents;
  if (!read_frame_extents(display, window, frame_extents_atom(display), extents)) {
    return std::nullopt;
  }
  return extents;
}

std::optional<FrameExtents> frame_extents_set(Display* display, Window window,
                                              const XEvent& event) {
  FrameExtents extents;
  if (event.type != PropertyNotify || event.xproperty.window != window ||
      event.xproperty.state != PropertyNewValue ||
      event.xproperty.atom != frame_extents_atom(display) ||
      !read_frame_extents(display, window, event.xproperty.atom, extents)) {
    return std::nullopt;
  }
  return extents;
}

}  // namespace tolvenar::fltk
