// What the presentation asks of the X display itself, below FLTK.
#pragma once

#include "runtime/units.h"

#include <X11/Xlib.h>

#include <optional>

namespace tolvenar::fltk {

// Opens the display named by DISPLAY; when there is none, says which on stderr in one line
// and ends the program with status 1.
Display* open_display_or_exit();

// From now on a lost connection to the display ends the program at once, with one line on
// stderr and status 1: there is nothing left to show or to save.
void end_program_when_display_is_lost();

// Dots per inch of the screen. The Xft.dpi resource when the desktop sets one, since the
// desktop's own fonts follow it; else the size the server gives for the screen in
// millimetres; else 96.
int screen_dots_per_inch(Display* display);

// How much the window manager adds round a client area: left, right, top, bottom pixels.
struct FrameExtents {
  int left = 0;
  int right = 0;
  int top = 0;
  int bottom = 0;
  friend bool operator==(const FrameExtents&, const FrameExtents&) = default;
};

// Asks the window manager what frame it will give a top-level window with a fixed client
// area of this size, before ours is shown, so that the window can be centred frame and all
// without moving it afterwards. Zero when no window manager answers in time.
FrameExtents expected_frame_extents(Display* display, int width, int height);

// The window manager may answer later than the probe waits, or frame the window differently:
// from now on the window reports each change of its frame extents as an event, and what the
// window manager has set already is returned.
std::optional<FrameExtents> watch_frame_extents(Display* display, Window window);

// The frame extents that `event` reports the window manager has set on `window`.
std::optional<FrameExtents> frame_extents_set(Display* display, Window window, const XEvent& event);

}  // namespace tolvenar::fltk
