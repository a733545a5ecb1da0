#include "peer_events.h"

#include <FL/Fl.H>

#include <algorithm>
#include <array>
#include <iterator>

namespace tolvenar::fltk {

namespace {

// Events only the server may report; a client-made one would change what the
// toolkit believes of the window (a made-up UnmapNotify leaves it ignoring every click).
constexpr std::array kServerOnlyEvents = {UnmapNotify, MapNotify,     ReparentNotify, DestroyNotify,
                                          Expose,      MappingNotify, FocusIn,        FocusOut};

// What a drag source sends a target; reading the first one's type list, the toolkit would take
// in whatever size of list the source has put on its window.
constexpr std::array kDragMessageNames = {"XdndEnter", "XdndPosition", "XdndLeave", "XdndDrop",
                                          "XdndStatus"};

}  // namespace

PeerEventFilter::PeerEventFilter(Display* display) : display_(display) {
  static_assert(std::size(kDragMessageNames) == std::size(decltype(drag_messages_){}));
  for (std::size_t at = 0; at < kDragMessageNames.size(); ++at) {
    // Interned with the toolkit's atoms already: answered from Xlib's cache.
    drag_messages_[at] = XInternAtom(display, kDragMessageNames[at], False);
  }
  Fl::add_system_handler(handle, this);
}

PeerEventFilter::~PeerEventFilter() { Fl::remove_system_handler(handle); }

void PeerEventFilter::add_handler(Fl_System_Handler handler, void* data) {
  handlers_.push_back({handler, data});
}

void PeerEventFilter::remove_handler(Fl_System_Handler handler, void* data) {
  std::erase_if(handlers_,
                [&](const Handler& h) { return h.handler == handler && h.data == data; });
}

int PeerEventFilter::handle(void* event, void* self) {
  const auto* filter = static_cast<const PeerEventFilter*>(self);
  if (filter->dropped(*static_cast<const XEvent*>(event))) {
    return 1;
  }
  // By index: a handler may add or remove one.
  for (std::size_t at = 0; at < filter->handlers_.size(); ++at) {
    const Handler h = filter->handlers_[at];
    if (h.handler(event, h.data) != 0) {
      return 1;
    }
  }
  return 0;
}

bool PeerEventFilter::dropped(const XEvent& event) const {
  if (event.type == ClientMessage) {
    return drag_message(event.xclient);
  }
  if (event.type == ConfigureNotify) {
    return superseded(event.xconfigure);
  }
  if (event.type == PropertyNotify) {
    return superseded(event.xproperty);
  }
  if ((event.type == FocusIn || event.type == FocusOut) && keyboard_grab(event.xfocus)) {
    return true;
  }
  return event.xany.send_event != False &&
         std::find(kServerOnlyEvents.begin(), kServerOnlyEvents.end(), event.type) !=
             kServerOnlyEvents.end();
}

bool PeerEventFilter::drag_message(const XClientMessageEvent& message) const {
  return std::find(std::begin(drag_messages_), std::end(drag_messages_), message.message_type) !=
         std::end(drag_messages_);
}

// A focus that moves while the keyboard is grabbed (NotifyWhileGrabbed) does move: the window
// manager switched windows during its Alt+Tab.
bool PeerEventFilter::keyboard_grab(const XFocusChangeEvent& focus) {
  return focus.mode == NotifyGrab || focus.mode == NotifyUngrab;
}

// Looks only at what has come already: reading on asks the server for nothing.
bool PeerEventFilter::superseded(const XConfigureEvent& configure) const {
  if (XEventsQueued(display_, QueuedAfterReading) == 0) {
    return false;
  }
  XEvent next;
  XPeekEvent(display_, &next);
  return next.type == ConfigureNotify && next.xconfigure.window == configure.window &&
         next.xconfigure.event == configure.event;
}

// The run behind `property` is taken off the queue here at once, without reading on: each turn
// the toolkit handles an event it first takes in whatever the server has sent since, so a
// flood the program handled one by one would pile up in Xlib's queue as fast as the server
// makes it, and Xlib keeps the memory of the longest queue it ever held. The last of the run
// goes back to be handled in the place of them all.
bool PeerEventFilter::superseded(const XPropertyEvent& property) const {
  XEvent last;
  bool later = false;
  while (XEventsQueued(display_, QueuedAlready) != 0) {
    XEvent next;
    XPeekEvent(display_, &next);
    if (next.type != PropertyNotify || next.xproperty.window != property.window ||
        next.xproperty.atom != property.atom) {
      break;
    }
    XNextEvent(display_, &last);
    later = true;
  }
  if (later) {
    XPutBackEvent(display_, &last);
  }
  return later;
}

void refuse_drops(Display* display, Window window) {
  XDeleteProperty(display, window, XInternAtom(display, "XdndAware", False));
}

}  // namespace tolvenar::fltk
