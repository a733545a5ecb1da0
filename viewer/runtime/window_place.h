// Where the window goes on the screen, worked out once for every platform: from the work
// area the desktop names, the screen's size and the frame the window system gives the window.
#pragma once

#include "runtime/units.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>

namespace tolvenar {

// The window's own edges around the client area, in pixels.
struct FrameInsets {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  friend bool operator==(const FrameInsets&, const FrameInsets&) = default;
};

// The frame sizes another program claims for the window, in the order the window manager's
// property gives them: left, right, top, bottom. Any program may set that property, so a
// side below 0, or a side or the two sides of an axis together longer than the screen on
// that axis, makes the whole claim nonsense: none.
std::optional<FrameInsets> checked_frame_insets(
    const std::array<std::int64_t, 4>& left_right_top_bottom, PixelSize screen);

// The work area the desktop names, when it is a part of the screen that has room in it; else
// the whole screen.
PixelRect checked_work_area(const PixelRect& claimed, PixelSize screen);

// Where the client area's top-left goes so that the whole window, frame counted, stands
// centred on the work area (halves rounded towards the top-left), the client area always
// inside the work area where it fits.
PixelPoint centred_client_origin(const PixelRect& work_area, PixelSize client,
                                 const FrameInsets& frame);

// Where a window of the size `now` goes that took the place `was` and has grown or shrunk
// (the dpi changed): its centre kept, then moved the least that brings it inside the work
// area; one larger than the work area stands at its
// top-left corner.
PixelPoint recentred_origin(const PixelRect& was, PixelSize now, const PixelRect& work_area);

// The work area a window of `window`'s size (frame counted) is placed on: the checked work
// area where it holds the window, else the whole screen. A work area another program names
// may be any part of the screen, down to a corner too small for the window.
PixelRect usable_work_area(const PixelRect& claimed, PixelSize screen, PixelSize window);

// Where a fresh start puts the client area: centred as centred_client_origin says, except on
// an axis where the client area is larger than the work area: there the window's frame starts
// at the work area's edge, so that its title bar and left border stay where they can be taken.
PixelPoint placed_client_origin(const PixelRect& work_area, PixelSize client,
                                const FrameInsets& frame);

// Where a window whose size follows the dpi goes each time the size changes. While it stands
// where the program put it, where a fresh start at the new size would; once someone else has
// moved it, about the centre they gave it, moved the least that keeps it in the work area (a
// window larger than that at its top-left corner), so that a window that fits again comes
// back there. While the program's requests are recent, the window system may still report
// older ones, or the new size at an older corner, or a place of the window manager's making
// on the way: the window counts as moved only where it stands some time after the program's
// last request, at the size asked for, somewhere else.
class WindowPlace {
 public:
  using Clock = std::chrono::steady_clock;
  // Longer than a window manager takes to carry out a request on a loaded desktop, shorter
  // than a person takes to move a window and change the dpi after it.
  static constexpr auto kSettled = std::chrono::milliseconds(1000);

  // The program put the client area at `client` at the time `at`.
  void asked(const PixelRect& client, Clock::time_point at);
  // Where the program last put the client area, if it has.
  const std::optional<PixelRect>& last_asked() const { return asked_; }

  // Where the client area of the size `next` goes at the time `at`, the client area standing
  // at `now` inside `frame`; `claimed` is the work area the desktop names, `screen` the
  // screen's size.
  PixelPoint next(const PixelRect& now, PixelSize next, const FrameInsets& frame,
                  const PixelRect& claimed, PixelSize screen, Clock::time_point at);

 private:
  bool moved(const PixelRect& now, const FrameInsets& frame, const PixelRect& claimed,
             PixelSize screen, Clock::time_point at) const;

  std::optional<PixelRect> asked_;
  Clock::time_point asked_at_;
  // The centre someone else gave the window, in half pixels, frame counted.
  std::optional<std::array<long long, 2>> kept_centre_twice_;
};

}  // namespace tolvenar
