// The dpi the desktop asks its programs to follow, watched while the program runs: the Xft.dpi
// resource in the root window's RESOURCE_MANAGER, which settings daemons rewrite when the scale
// or the text size changes, and, where the desktop runs an XSETTINGS manager, its Xft/DPI.
#pragma once

#include "image.h"

#include <X11/Xlib.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace tolvenar::fltk {

// Xft/DPI in an XSETTINGS manager's _XSETTINGS_SETTINGS property, in dots per inch (the
// property holds 1024ths of one); none when the manager sets no such setting. The property is
// another program's: whatever its bytes, the answer is a value or a reason.
DecodeResult<std::optional<double>> xsettings_xft_dpi(std::span<const std::uint8_t> settings);

// Xft.dpi in a resource manager string; none where it names none.
std::optional<double> xft_dpi_resource(const char* resources);

// Calls `changed` from FLTK's loop with the dpi the desktop names each time it names another:
// no polling, no timer; the server says when either property changes. A resource that names
// no dpi leaves the screen's own; a value the program does not support is passed on for the
// form to refuse.
class DesktopDpiWatch {
 public:
  DesktopDpiWatch(Display* display, std::function<void(double dots_per_inch)> changed);
  DesktopDpiWatch(const DesktopDpiWatch&) = delete;
  DesktopDpiWatch& operator=(const DesktopDpiWatch&) = delete;
  ~DesktopDpiWatch();

 private:
  static int handle(void* event, void* self);
  void on_event(const XEvent& event);
  void resources_changed();
  void watch_settings_manager();
  void settings_changed();

  Display* display_;
  std::function<void(double)> changed_;
  Atom resource_manager_;
  Atom settings_selection_;
  Atom settings_property_;
  Atom manager_;
  Window settings_owner_ = None;
};

}  // namespace tolvenar::fltk
