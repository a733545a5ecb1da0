// What other clients of the display may send the program's windows. Any client can send any
// window any event (XSendEvent), so what the server itself did not report is sorted out here,
// before the toolkit sees it.
#pragma once

#include <FL/Fl.H>
#include <X11/Xlib.h>

#include <vector>

namespace tolvenar::fltk {

// While it lives, neither the toolkit nor a handler of the program's own sees:
// - a structure event another client made up (send_event set): the window's mapping, parent,
//   life and exposure come from the server alone. A made-up ConfigureNotify still counts, as
//   that is how a window manager tells a client where it put the window;
// - a made-up FocusIn or FocusOut: the server alone moves the input focus, and the toolkit,
//   told the focus left, would leave the keys nothing to click until the next real move;
// - a made-up MappingNotify: the server alone reports a new keyboard map, and the toolkit's
//   answer to one is a round trip, which a flood of them would multiply;
// - a drag-and-drop message: the program takes no drops;
// - a ConfigureNotify with another one for the same window queued behind it: the toolkit asks
//   the server where the window stands for each one it handles, and only the last of a run
//   says where the window ends up;
// - a PropertyNotify with others for the same window and property queued behind it: only the
//   last says what became of the property, and a peer that rewrites one of the root window's
//   a hundred thousand times would otherwise have them all held at once.
// - the FocusOut that says only that another client grabbed the keyboard (a screen reader
//   takes its own keys so, a window manager its Alt+Tab), and the FocusIn at the grab's end:
//   the input focus never left the window. The toolkit would take them for a move of it and
//   tell a screen reader the window was left and come back to, so that the focused button
//   forgot what it told of the last click.
class PeerEventFilter {
 public:
  explicit PeerEventFilter(Display* display);
  PeerEventFilter(const PeerEventFilter&) = delete;
  PeerEventFilter& operator=(const PeerEventFilter&) = delete;
  ~PeerEventFilter();

  // Hands `handler` the events the filter lets through, after the handlers added before it,
  // and before the toolkit; one that returns nonzero keeps the event from the rest. FLTK 1.3
  // calls its system handlers newest first, so the program's own go through here: none of
  // them sees an event before the filter has.
  void add_handler(Fl_System_Handler handler, void* data);
  void remove_handler(Fl_System_Handler handler, void* data);

 private:
  struct Handler {
    Fl_System_Handler handler;
    void* data;
  };

  static int handle(void* event, void* self);
  bool dropped(const XEvent& event) const;
  bool drag_message(const XClientMessageEvent& message) const;
  static bool keyboard_grab(const XFocusChangeEvent& focus);
  bool superseded(const XConfigureEvent& configure) const;
  bool superseded(const XPropertyEvent& property) const;

  Display* display_;
  Atom drag_messages_[5] = {};
  std::vector<Handler> handlers_;
};

// Takes back the toolkit's offer to take drops on `window`, which it makes on every top-level
// window it creates; a drag source then sends the window no messages to begin with.
void refuse_drops(Display* display, Window window);

}  // namespace tolvenar::fltk
