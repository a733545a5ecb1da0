// The floor of what X can do for this window: a 689 x 391 window, the chart decoded at start
// and put at (9, 9) with XPutImage, and the DOWN and UP places moving it by 7 pixels.
#include "bench_trace.h"
#include "builtin.h"
#include "decoders.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int kWidth = 689;
constexpr int kHeight = 391;
constexpr int kChartLeft = 9;
constexpr int kStartTop = 9;
constexpr int kStep = 7;

struct Rect {
  int x, y, w, h;
  bool contains(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};
constexpr Rect kUp{664, 8, 17, 137};
constexpr Rect kDown{664, 248, 17, 137};

// The chart in the server's pixel layout, with the XImage pointing into our own buffer.
struct ServerImage {
  std::vector<std::uint32_t> pixels;
  XImage* image = nullptr;
  ServerImage() = default;
  ServerImage(const ServerImage&) = delete;
  ServerImage& operator=(const ServerImage&) = delete;
  ~ServerImage() {
    if (image != nullptr) {
      image->data = nullptr;  // the vector owns the pixels
      XDestroyImage(image);
    }
  }
};

int shift_of(unsigned long mask) { return std::countr_zero(mask); }

bool make_server_image(Display* dpy, Visual* visual, int depth, const tolvenar::RgbaImage& chart,
                       ServerImage& out) {
  if (visual->c_class != TrueColor || depth < 24) return false;
  const int rs = shift_of(visual->red_mask);
  const int gs = shift_of(visual->green_mask);
  const int bs = shift_of(visual->blue_mask);
  out.pixels.resize(static_cast<std::size_t>(chart.width) * static_cast<std::size_t>(chart.height));
  const std::uint8_t* src = chart.rgba.data();
  for (std::uint32_t& px : out.pixels) {
    px = (std::uint32_t{src[0]} << rs) | (std::uint32_t{src[1]} << gs) |
         (std::uint32_t{src[2]} << bs);
    src += 4;
  }
  out.image =
      XCreateImage(dpy, visual, static_cast<unsigned>(depth), ZPixmap, 0,
                   reinterpret_cast<char*>(out.pixels.data()), static_cast<unsigned>(chart.width),
                   static_cast<unsigned>(chart.height), 32, chart.width * 4);
  return out.image != nullptr;
}

// Puts the visible rows of the chart with its top at `top`; rows it left are cleared.
void paint(Display* dpy, Window win, GC gc, const ServerImage& chart, int top, int old_top) {
  const int first = std::max(0, top);
  const int last = std::min(kHeight, top + chart.image->height);
  if (last > first) {
    XPutImage(dpy, win, gc, chart.image, 0, first - top, kChartLeft, first,
              static_cast<unsigned>(chart.image->width), static_cast<unsigned>(last - first));
  }
  if (old_top < top) {
    XClearArea(dpy, win, kChartLeft, old_top, static_cast<unsigned>(chart.image->width),
               static_cast<unsigned>(top - old_top), False);
  } else if (old_top > top) {
    const int bottom = top + chart.image->height;
    XClearArea(dpy, win, kChartLeft, bottom, static_cast<unsigned>(chart.image->width),
               static_cast<unsigned>(old_top - top), False);
  }
}

}  // namespace

int main() {
  bench::mark("main");
  auto decoded = tolvenar::decode_bmp(tolvenar::builtin::chart_bmp());
  if (!decoded) {
    std::fprintf(stderr, "bare_xlib: chart: %s\n", decoded.error().c_str());
    return 1;
  }
  bench::mark("decoded");
  Display* dpy = XOpenDisplay(nullptr);
  if (dpy == nullptr) {
    std::fprintf(stderr, "bare_xlib: cannot open display\n");
    return 1;
  }
  bench::mark("display");
  const int screen = DefaultScreen(dpy);
  ServerImage chart;
  if (!make_server_image(dpy, DefaultVisual(dpy, screen), DefaultDepth(dpy, screen),
                         decoded.value(), chart)) {
    std::fprintf(stderr, "bare_xlib: needs a TrueColor visual of depth 24 or more\n");
    return 1;
  }
  XSetWindowAttributes attrs{};
  attrs.background_pixel =
      0xC0C0C0 & (DefaultVisual(dpy, screen)->red_mask | DefaultVisual(dpy, screen)->green_mask |
                  DefaultVisual(dpy, screen)->blue_mask);
  attrs.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask;
  const Window win =
      XCreateWindow(dpy, RootWindow(dpy, screen), 0, 0, kWidth, kHeight, 0, CopyFromParent,
                    InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &attrs);
  XStoreName(dpy, win, "bare xlib");
  XSizeHints* hints = XAllocSizeHints();
  hints->flags = PMinSize | PMaxSize;
  hints->min_width = hints->max_width = kWidth;
  hints->min_height = hints->max_height = kHeight;
  XSetWMNormalHints(dpy, win, hints);
  XFree(hints);
  Atom wm_delete = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(dpy, win, &wm_delete, 1);
  const GC gc = XCreateGC(dpy, win, 0, nullptr);
  XMapWindow(dpy, win);
  bench::mark("mapped");

  int top = kStartTop;
  bool first_paint = true;
  bool pressed = false;
  for (;;) {
    XEvent ev;
    XNextEvent(dpy, &ev);
    switch (ev.type) {
      case Expose:
        if (ev.xexpose.count == 0) {
          if (first_paint) bench::mark("expose");
          paint(dpy, win, gc, chart, top, top);
          if (first_paint) {
            XFlush(dpy);
            bench::mark("painted");
            first_paint = false;
          }
        }
        break;
      case ButtonPress:
        pressed = ev.xbutton.button == Button1;
        break;
      case ButtonRelease:
        // Acts on release, as a push button does.
        if (pressed && ev.xbutton.button == Button1) {
          const int old_top = top;
          if (kDown.contains(ev.xbutton.x, ev.xbutton.y)) top += kStep;
          if (kUp.contains(ev.xbutton.x, ev.xbutton.y)) top -= kStep;
          if (top != old_top) paint(dpy, win, gc, chart, top, old_top);
        }
        pressed = false;
        break;
      case ClientMessage:
        if (static_cast<Atom>(ev.xclient.data.l[0]) == wm_delete) {
          XFreeGC(dpy, gc);
          XCloseDisplay(dpy);
          return 0;
        }
        break;
      default:
        break;
    }
  }
}
