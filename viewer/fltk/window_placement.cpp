#include "window_placement.h"

#include "runtime/units.h"
#include "runtime/window_place.h"

#include <FL/Fl.H>
#include <FL/x.H>

#include <cstdlib>
#include <optional>

namespace tolvenar::fltk {

namespace {

// The work area the desktop names, another program's word, which the placement rules take
// only where it fits the screen and holds the window.
PixelRect claimed_work_area() {
  PixelRect claimed;
  Fl::screen_work_area(claimed.x, claimed.y, claimed.width, claimed.height);
  return claimed;
}

PixelSize screen_size() {
  return {DisplayWidth(fl_display, fl_screen), DisplayHeight(fl_display, fl_screen)};
}

}  // namespace

void centre(Fl_Window& window, const FrameInsets& frame) {
  const PixelSize client{window.w(), window.h()};
  const PixelRect work = usable_work_area(
      claimed_work_area(), screen_size(),
      {client.width + frame.left + frame.right, client.height + frame.top + frame.bottom});
  const PixelPoint origin = placed_client_origin(work, client, frame);
  window.position(origin.x, origin.y);
}

PixelPoint origin_for_new_size(const Fl_Window& window, WindowPlace& place, PixelSize client) {
  const FrameInsets frame =
      watch_frame_extents(fl_display, fl_xid(&window)).value_or(FrameInsets{});
  // No one can move a minimised window, whatever old place the window manager reports for it
  // meanwhile: it stands where the program last put it.
  PixelRect standing{window.x(), window.y(), window.w(), window.h()};
  XWindowAttributes attributes{};
  if (place.last_asked() && XGetWindowAttributes(fl_display, fl_xid(&window), &attributes) != 0 &&
      attributes.map_state != IsViewable) {
    standing = *place.last_asked();
  }
  return place.next(standing, client, frame, claimed_work_area(), screen_size(),
                    WindowPlace::Clock::now());
}

LatePlacement::LatePlacement(Fl_Window& window, Display* display, const FrameInsets& placed_for,
                             PeerEventFilter& events)
    : window_(&window),
      display_(display),
      events_(&events),
      placed_for_(placed_for),
      placed_x_(window.x()),
      placed_y_(window.y()) {
  events_->add_handler(handle, this);
  if (const std::optional<FrameInsets> set = watch_frame_extents(display_, fl_xid(window_))) {
    settle(*set);
  }
}

LatePlacement::~LatePlacement() { events_->remove_handler(handle, this); }

int LatePlacement::handle(void* event, void* self) {
  auto* placement = static_cast<LatePlacement*>(self);
  if (!placement->settled_) {
    if (const std::optional<FrameInsets> set = frame_extents_set(
            placement->display_, fl_xid(placement->window_), *static_cast<XEvent*>(event))) {
      placement->settle(*set);
    }
  }
  return 0;  // FLTK still handles the event
}

void LatePlacement::settle(const FrameInsets& frame) {
  settled_ = true;
  if (frame != placed_for_ && still_where_placed(frame)) {
    centre(*window_, frame);
  }
}

// Framing the window, a window manager may shift it by as much as the frame on each axis
// (to keep the frame's corner where the window's was); a window further off was moved by
// someone else since: the person, or the window manager before this one.
bool LatePlacement::still_where_placed(const FrameInsets& frame) const {
  int x = 0;
  int y = 0;
  Window child = 0;
  if (XTranslateCoordinates(display_, fl_xid(window_), DefaultRootWindow(display_), 0, 0, &x, &y,
                            &child) == False) {
    return false;
  }
  const int slack_x = frame.left + frame.right + placed_for_.left + placed_for_.right;
  const int slack_y = frame.top + frame.bottom + placed_for_.top + placed_for_.bottom;
  return std::abs(x - placed_x_) <= slack_x && std::abs(y - placed_y_) <= slack_y;
}

}  // namespace tolvenar::fltk
