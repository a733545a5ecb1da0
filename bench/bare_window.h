// The window the bare Xlib programs share, the floor of what X can do for this window: the
// viewer's client size at 96 dpi, the chart decoded at start and put one pixel inside its
// frame with XPutImage, and the DOWN and UP places moving it by the viewer's step
// (window_places.h). What a program draws beside the chart is its own.
#pragma once

#include "window_places.h"

#include <X11/Xlib.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace bench {

class BareWindow {
 public:
  // Decodes the chart, opens the display and creates the window, unmapped; null, with the
  // reason on stderr, when one of them fails.
  static std::unique_ptr<BareWindow> open(const char* program);
  BareWindow(const BareWindow&) = delete;
  BareWindow& operator=(const BareWindow&) = delete;
  ~BareWindow();

  Display* display() const { return dpy_; }
  Window window() const { return win_; }

  // Maps the window and runs it until the window manager closes it; `paint_extras` draws
  // what the program shows beside the chart, on every full expose before the chart goes on.
  int run(const std::function<void()>& paint_extras);

 private:
  BareWindow() = default;
  void paint_chart(int top, int old_top) const;

  Display* dpy_ = nullptr;
  Window win_ = 0;
  GC gc_ = nullptr;
  Atom wm_delete_ = 0;
  // The chart in the server's pixel layout, with the XImage pointing into this buffer.
  std::vector<std::uint32_t> pixels_;
  XImage* chart_ = nullptr;
};

}  // namespace bench
