/*
 * Talks to the X server directly about atoms and window frames. The FrameProbe constructor sends
 * its question from a window that is never mapped; answer() later waits for the reply until a
 * deadline fixed at construction, then destroys that window. For a window already in use,
 * watch_frame_extents turns on property events and reads the present value, and frame_extents_set
 * then picks the matching events out. Both paths read and check the property through
 * read_frame_extents.
 */
#include "screen.h"

#include "x_property.h"

#include "runtime/surface_layout.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tolvenar::fltk {

namespace {

// Long enough for a busy window manager, short enough not to delay the start noticeably.
constexpr auto kFrameProbeTimeout = std::chrono::milliseconds(500);

// The window manager names a window of its own on the root, which names itself in turn; one
// that died without a word leaves the root naming a window that is gone, and its list of what
// it supports behind.
bool window_manager_running(Display* display) {
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  const std::optional<std::vector<long>> named =
      long_property(display, DefaultRootWindow(display), check, XA_WINDOW, 1);
  if (!named || named->size() != 1) {
    return false;
  }
  const auto window = static_cast<Window>(named->front());
  const std::optional<std::vector<long>> itself =
      long_property(display, window, check, XA_WINDOW, 1);
  // A window id can outlive its window or be reused, so only a window that names itself counts as
  // proof.
  return itself && itself->size() == 1 && static_cast<Window>(itself->front()) == window;
}

// The list of supported atoms is believed only after the liveness check, since a dead window
// manager's list can still be on the root.
bool window_manager_supports(Display* display, Atom wanted) {
  if (!window_manager_running(display)) {
    return false;
  }
  const Atom supported = XInternAtom(display, "_NET_SUPPORTED", False);
  const std::optional<std::vector<long>> atoms =
      long_property(display, DefaultRootWindow(display), supported, XA_ATOM, 4096);
  return atoms &&
         std::find(atoms->begin(), atoms->end(), static_cast<long>(wanted)) != atoms->end();
}

// Writes `out` only on success, so a caller's default-constructed insets survive a missing,
// incomplete or rejected property.
bool read_frame_extents(Display* display, Window window, Atom property, FrameInsets& out) {
  const std::optional<std::vector<long>> values =
      long_property(display, window, property, XA_CARDINAL, 4);
  if (!values || values->size() != 4) {
    return false;
  }
  const std::vector<long>& v = *values;
  const int screen = DefaultScreen(display);
  // The four values go in the property's own order: left, right, top, bottom. The screen size goes
  // along for the check, and a rejected set counts as no answer.
  const std::optional<FrameInsets> frame = checked_frame_insets(
      {v[0], v[1], v[2], v[3]}, {DisplayWidth(display, screen), DisplayHeight(display, screen)});
  if (!frame) {
    return false;
  }
  out = *frame;
  return true;
}

Atom frame_extents_atom(Display* display) {
  // False creates the atom if no client has yet, so the comparison in frame_extents_set has a real
  // atom to match. Xlib caches it, which keeps repeated calls cheap.
  return XInternAtom(display, "_NET_FRAME_EXTENTS", False);
}

// The atoms FLTK 1.3.8 interns in fl_open_display, in its order.
constexpr const char* kFltkAtoms[] = {"WM_DELETE_WINDOW",
                                      "WM_PROTOCOLS",
                                      "_MOTIF_WM_HINTS",
                                      "TARGETS",
                                      "CLIPBOARD",
                                      "TIMESTAMP",
                                      "PRIMARY_TIMESTAMP",
                                      "CLIPBOARD_TIMESTAMP",
                                      "XdndAware",
                                      "XdndSelection",
                                      "XdndEnter",
                                      "XdndTypeList",
                                      "XdndPosition",
                                      "XdndLeave",
                                      "XdndDrop",
                                      "XdndStatus",
                                      "XdndActionCopy",
                                      "XdndFinished",
                                      "text/uri-list",
                                      "text/plain;charset=UTF-8",
                                      "text/plain;charset=utf-8",
                                      "text/plain",
                                      "TEXT",
                                      "COMPOUND_TEXT",
                                      "UTF8_STRING",
                                      "image/bmp",
                                      "image/png",
                                      "INCR",
                                      "_NET_WM_PID",
                                      "_NET_WM_NAME",
                                      "_NET_WM_ICON_NAME",
                                      "_NET_SUPPORTING_WM_CHECK",
                                      "_NET_WM_STATE",
                                      "_NET_WM_STATE_FULLSCREEN",
                                      "_NET_WM_FULLSCREEN_MONITORS",
                                      "_NET_WORKAREA",
                                      "_NET_WM_ICON",
                                      "_NET_ACTIVE_WINDOW"};

}  // namespace

void prefetch_fltk_atoms(Display* display) {
  std::vector<char*> names;
  for (const char* name : kFltkAtoms) {
    names.push_back(const_cast<char*>(name));  // Xlib only reads them
  }
  // Xlib needs somewhere to put the results; they are dropped here, as filling its cache is the
  // point.
  std::vector<Atom> atoms(names.size());
  XInternAtoms(display, names.data(), static_cast<int>(names.size()), False, atoms.data());
}

// The deadline is set before the support check below, so the round trips of that check count
// against the wait.
FrameProbe::FrameProbe(Display* display, int width, int height)
    : display_(display),
      property_(frame_extents_atom(display)),
      deadline_(std::chrono::steady_clock::now() + kFrameProbeTimeout) {
  const Atom request = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
  if (!window_manager_supports(display, request)) {
    // probe_ stays 0, which makes answer() return zero insets at once instead of waiting for a
    // reply that cannot come.
    return;
  }
  XSetWindowAttributes attributes{};
  // Selected as the window is created, before the request goes out, so the reply's PropertyNotify
  // cannot be missed.
  attributes.event_mask = PropertyChangeMask;
  probe_ = XCreateWindow(display, DefaultRootWindow(display), 0, 0, static_cast<unsigned>(width),
                         static_cast<unsigned>(height), 0, CopyFromParent, InputOutput,
                         CopyFromParent, CWEventMask, &attributes);
  // A fixed size gets a thinner frame than a resizable one from some window managers.
  XSizeHints hints{};
  hints.flags = PMinSize | PMaxSize;
  hints.min_width = hints.max_width = width;
  hints.min_height = hints.max_height = height;
  XSetWMNormalHints(display, probe_, &hints);

  XEvent message{};
  message.xclient.type = ClientMessage;
  message.xclient.window = probe_;
  message.xclient.message_type = request;
  message.xclient.format = 32;
  // Sent to the root with the substructure masks, because that is where a window manager listens
  // for client messages; the message itself names the probe window.
  XSendEvent(display, DefaultRootWindow(display), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &message);
  // Without the flush the request could sit in Xlib's output buffer while the program goes on with
  // its start, wasting the time meant for the reply.
  XFlush(display);
}

FrameProbe::~FrameProbe() { close(); }

// Can be called repeatedly: answer() closes the probe and the destructor then finds 0. If answer()
// was never called, the destructor does the work, so the display must still be open then.
void FrameProbe::close() {
  if (probe_ != 0) {
    XDestroyWindow(display_, probe_);
    probe_ = 0;
  }
}

FrameInsets FrameProbe::answer() {
  FrameInsets extents;
  if (probe_ == 0) {
    return extents;
  }
  while (std::chrono::steady_clock::now() < deadline_) {
    XEvent event;
    // Takes only the probe's own property events out of the queue and leaves other windows' events
    // for whoever handles them.
    while (XCheckTypedWindowEvent(display_, probe_, PropertyNotify, &event)) {
      // Other properties also raise events here, such as the size hints set by the constructor. A
      // frame value that fails its check does not end the wait either, as a later one may pass.
      if (event.xproperty.atom == property_ &&
          read_frame_extents(display_, probe_, property_, extents)) {
        close();
        return extents;
      }
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline_ - std::chrono::steady_clock::now());
    pollfd connection{.fd = ConnectionNumber(display_), .events = POLLIN, .revents = 0};
    // The deadline may pass between the loop's test and this call. A remainder of -3 ms is raised
    // to 0, because poll takes a negative timeout as waiting without end.
    poll(&connection, 1, static_cast<int>(std::max<long>(left.count(), 0)));
    // Moves what has arrived from the socket into Xlib's queue without blocking, where the next
    // pass of the loop looks for it.
    XEventsQueued(display_, QueuedAfterReading);
  }
  close();
  // Still zero here, since no read succeeded.
  return extents;
}

std::optional<FrameInsets> watch_frame_extents(Display* display, Window window) {
  // Added to the toolkit's own selection, which a second XSelectInput would replace.
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, window, &attributes) == 0) {
    return std::nullopt;
  }
  XSelectInput(display, window, attributes.your_event_mask | PropertyChangeMask);
  // Read after the selection: a change before it shows here, one after it as an event.
  FrameInsets extents;
  if (!read_frame_extents(display, window, frame_extents_atom(display), extents)) {
    // Nothing usable is set yet, but the selection above stays in force, so a later value still
    // arrives as an event.
    return std::nullopt;
  }
  return extents;
}

// The cheap tests on the event come first, so the property is fetched from the server only for a
// matching one. A deletion is ignored. The value is the one set at the time of reading, so after
// several quick changes an early event may already yield the latest extents.
std::optional<FrameInsets> frame_extents_set(Display* display, Window window, const XEvent& event) {
  FrameInsets extents;
  if (event.type != PropertyNotify || event.xproperty.window != window ||
      event.xproperty.state != PropertyNewValue ||
      event.xproperty.atom != frame_extents_atom(display) ||
      !read_frame_extents(display, window, event.xproperty.atom, extents)) {
    return std::nullopt;
  }
  return extents;
}

}  // namespace tolvenar::fltk
