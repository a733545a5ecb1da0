// Where the window goes on the screen: centred, frame and all, and centred once more when the
// window manager's frame turns out other than the one it was placed for.
#pragma once

#include "peer_events.h"
#include "screen.h"

#include <FL/Fl_Window.H>
#include <X11/Xlib.h>

namespace tolvenar::fltk {

// Centred on the work area with the window manager's frame counted, as the whole window is
// what a person sees centred, and the client area inside the work area whatever the frame.
// FLTK places the client area itself at the given point.
void centre(Fl_Window& window, const FrameInsets& frame);

// Where the client area of the size `client` goes, the window's size following the dpi: as
// `place` says from where the window stands now, inside the frame the window manager gives it.
PixelPoint origin_for_new_size(const Fl_Window& window, WindowPlace& place, PixelSize client);

// Centres the window once more when the window manager's frame for it turns out other than
// the one it was placed for: the window manager answered the probe too late, or frames the
// window itself differently, or came only after the window was shown. Only the first frame it
// sets counts, and only while the window still stands where the program put it: once the
// person has moved it, it stays where the person put it.
class LatePlacement {
 public:
  // The window was centred for `placed_for` and stands where that put it; `events` hands
  // over what the server says of it.
  LatePlacement(Fl_Window& window, Display* display, const FrameInsets& placed_for,
                PeerEventFilter& events);
  LatePlacement(const LatePlacement&) = delete;
  LatePlacement& operator=(const LatePlacement&) = delete;
  ~LatePlacement();

 private:
  static int handle(void* event, void* self);
  void settle(const FrameInsets& frame);
  bool still_where_placed(const FrameInsets& frame) const;

  Fl_Window* window_;
  Display* display_;
  PeerEventFilter* events_;
  FrameInsets placed_for_;
  int placed_x_;
  int placed_y_;
  bool settled_ = false;
};

}  // namespace tolvenar::fltk
