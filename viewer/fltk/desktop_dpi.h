// The dpi the desktop asks its programs to follow, read at start and watched while the program
// runs: the Xft.dpi resource in the root window's RESOURCE_MANAGER and, where the desktop runs
// an XSETTINGS manager, its Xft/DPI.
#pragma once

#include "peer_events.h"

#include <X11/Xlib.h>

#include <functional>
#include <optional>
#include <string>

namespace tolvenar::fltk {

// Xft.dpi in a resource manager string; none where it names none.
std::optional<double> xft_dpi_resource(const char* resources);

// Dots per inch of the screen from the size the server gives for it in millimetres, else 96:
// what a desktop that names no dpi has.
int screen_size_dots_per_inch(Display* display);

// The one rule for the dpi the program follows, at start and whatever changes later: the
// settings manager's Xft/DPI where a manager owns the selection and names one, else Xft.dpi
// in the resources, else the screen's own.
double desktop_dots_per_inch(std::optional<double> settings_manager,
                             std::optional<double> resources, double screen);

// Watches what the desktop names as its dpi, from before the program's first read of it:
// the root window's RESOURCE_MANAGER, which settings daemons rewrite when the scale or the
// text size changes, and the Xft/DPI of an XSETTINGS manager, which may come, go or change
// hands. No polling: the server says when any of them changes, and the program reads again
// once a run of notifications has ended, whatever their number.
// Both properties are another program's: each read is bounded (kMaxPropertyBytes), and one
// longer counts as none, at start as later.
class DesktopDpiWatch {
 public:
  // Selects the events first, then reads, so that no change between the two is lost. The
  // display gets the resources as read for the toolkit's own lookups (Xft's), which would
  // otherwise parse the property whole, however long.
  DesktopDpiWatch(Display* display, PeerEventFilter& events);
  DesktopDpiWatch(const DesktopDpiWatch&) = delete;
  DesktopDpiWatch& operator=(const DesktopDpiWatch&) = delete;
  ~DesktopDpiWatch();

  // What the desktop names now; a value the program does not support is passed on as it is.
  double dots_per_inch() const { return dpi_; }

  // From now on, calls `changed` from FLTK's loop each time the desktop names another dpi;
  // at once if it has since the watch began.
  void follow(std::function<void(double dots_per_inch)> changed);

 private:
  static int handle(void* event, void* self);
  static void read_again(void* self);
  void on_event(const XEvent& event);
  void stale();
  void find_settings_manager();
  void read_settings();
  bool ours(Window window) const;

  Display* display_;
  PeerEventFilter* events_;
  std::function<void(double)> changed_;
  Atom resource_manager_;
  Atom settings_selection_;
  Atom settings_property_;
  Atom manager_;
  Window settings_owner_ = None;
  std::optional<double> settings_dpi_;
  std::optional<double> resources_dpi_;
  double dpi_ = 0;
  double followed_ = 0;  // the dpi `changed` was last given, or the start's
  bool manager_stale_ = false;
  bool settings_stale_ = false;
  bool resources_stale_ = false;
  bool reading_due_ = false;
  bool noted_ = false;  // a notification came since the reading was last put off
};

}  // namespace tolvenar::fltk
