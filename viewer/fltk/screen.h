// What the presentation asks of the X display itself, below FLTK.
#pragma once

#include "runtime/units.h"
#include "runtime/window_place.h"

#include <X11/Xlib.h>

#include <chrono>
#include <optional>

namespace tolvenar::fltk {

// FLTK 1.3 interns each of the atoms it uses with a round trip of its own as it takes over
// the display. Asked for in one request before that, they are in Xlib's atom cache, and
// FLTK's own calls are answered from there.
void prefetch_fltk_atoms(Display* display);

// Asks the window manager what frame it will give a top-level window with a fixed client
// area of this size, before ours is shown, so that the window can be centred frame and all
// without moving it afterwards. The question goes out at once, and the program gets on with
// its start while the window manager answers.
class FrameProbe {
 public:
  FrameProbe(Display* display, int width, int height);
  FrameProbe(const FrameProbe&) = delete;
  FrameProbe& operator=(const FrameProbe&) = delete;
  ~FrameProbe();

  // The window manager's answer, waited for no longer than a busy window manager needs,
  // counted from the question; zero when none answers in that time. Asked once: the probe
  // window goes with it.
  FrameInsets answer();

 private:
  void close();

  Display* display_;
  Atom property_;
  std::chrono::steady_clock::time_point deadline_;
  Window probe_ = 0;
};

// The window manager may answer later than the probe waits, or frame the window differently:
// from now on the window reports each change of its frame extents as an event, and what the
// window manager has set already is returned.
std::optional<FrameInsets> watch_frame_extents(Display* display, Window window);

// The frame extents that `event` reports the window manager has set on `window`.
std::optional<FrameInsets> frame_extents_set(Display* display, Window window, const XEvent& event);

}  // namespace tolvenar::fltk
