/*
 * Opens an X window, turns the decoded chart into pixels the server can take directly, and moves
 * it up or down on clicks. open() must succeed before run() is called: it fills the display,
 * window, graphics context and image that run() and paint_chart() use without checking. The
 * chart's position lives only in run(), which hands the new and the old top to paint_chart() after
 * each move. The destructor releases what open() got, even when it stopped half way.
 */
#include "bare_window.h"

#include "bench_trace.h"
#include "builtin.h"
#include "decoders.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <bit>
#include <cstdio>

namespace bench {
namespace {

// The chart inside its one-pixel frame.
constexpr int kChartLeft = kChartFrame.x + 1;
constexpr int kStartTop = kChartFrame.y + 1;

// Position of the mask's lowest set bit, which is how far a channel value moves to reach its
// place: 0xFF0000 gives 16.
int shift_of(unsigned long mask) { return std::countr_zero(mask); }

}  // namespace

std::unique_ptr<BareWindow> BareWindow::open(const char* program) {
  auto decoded = tolvenar::decode_bmp(tolvenar::builtin::chart_bmp());
  if (!decoded) {
    std::fprintf(stderr, "%s: chart: %s\n", program, decoded.error().c_str());
    return nullptr;
  }
  mark("decoded");
  // Held by the smart pointer from here on, so each early return below runs the destructor, which
  // frees only the members already set.
  std::unique_ptr<BareWindow> w(new BareWindow);
  w->dpy_ = XOpenDisplay(nullptr);
  if (w->dpy_ == nullptr) {
    std::fprintf(stderr, "%s: cannot open display\n", program);
    return nullptr;
  }
  mark("display");
  Display* dpy = w->dpy_;
  const int screen = DefaultScreen(dpy);
  Visual* visual = DefaultVisual(dpy, screen);
  const int depth = DefaultDepth(dpy, screen);
  // With TrueColor a pixel value holds the three channels themselves, so the masks are enough to
  // build it and no colormap entries are allocated.
  if (visual->c_class != TrueColor || depth < 24) {
    std::fprintf(stderr, "%s: needs a TrueColor visual of depth 24 or more\n", program);
    return nullptr;
  }
  const tolvenar::RgbaImage& chart = decoded.value();
  const int rs = shift_of(visual->red_mask);
  const int gs = shift_of(visual->green_mask);
  const int bs = shift_of(visual->blue_mask);
  // Sized once, before the image is made: the XImage keeps a bare pointer to this buffer, and a
  // later resize could leave it dangling.
  w->pixels_.resize(static_cast<std::size_t>(chart.width) * static_cast<std::size_t>(chart.height));
  const std::uint8_t* src = chart.rgba.data();
  for (std::uint32_t& px : w->pixels_) {
    // With masks 0xFF0000, 0xFF00 and 0xFF, the bytes 12 34 56 (hex) become 0x123456. The fourth
    // byte, alpha, is skipped by the step of 4.
    px = (std::uint32_t{src[0]} << rs) | (std::uint32_t{src[1]} << gs) |
         (std::uint32_t{src[2]} << bs);
    src += 4;
  }
  w->chart_ =
      XCreateImage(dpy, visual, static_cast<unsigned>(depth), ZPixmap, 0,
                   reinterpret_cast<char*>(w->pixels_.data()), static_cast<unsigned>(chart.width),
                   static_cast<unsigned>(chart.height), 32, chart.width * 4);
  if (w->chart_ == nullptr) {
    std::fprintf(stderr, "%s: cannot make the chart's image\n", program);
    return nullptr;
  }

  XSetWindowAttributes attrs{};
  // XClearArea later fills with this colour, so rows the chart leaves turn back to the background
  // without being drawn.
  attrs.background_pixel = 0xC0C0C0 & (visual->red_mask | visual->green_mask | visual->blue_mask);
  attrs.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask;
  w->win_ =
      XCreateWindow(dpy, RootWindow(dpy, screen), 0, 0, kWindowWidth, kWindowHeight, 0,
                    CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &attrs);
  XStoreName(dpy, w->win_, program);
  XSizeHints* hints = XAllocSizeHints();
  hints->flags = PMinSize | PMaxSize;
  hints->min_width = hints->max_width = kWindowWidth;
  hints->min_height = hints->max_height = kWindowHeight;
  XSetWMNormalHints(dpy, w->win_, hints);
  XFree(hints);
  // Asks the window manager to send a ClientMessage on close, which ends run() normally. Without
  // it the connection could simply be cut.
  w->wm_delete_ = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(dpy, w->win_, &w->wm_delete_, 1);
  w->gc_ = XCreateGC(dpy, w->win_, 0, nullptr);
  return w;
}

BareWindow::~BareWindow() {
  if (chart_ != nullptr) {
    // XDestroyImage would otherwise call free() on the vector's memory.
    chart_->data = nullptr;  // the vector owns the pixels
    XDestroyImage(chart_);
  }
  if (dpy_ == nullptr) return;
  // The graphics context needs a live connection, so it goes first. The window has no call of its
  // own, as closing the display destroys it.
  if (gc_ != nullptr) XFreeGC(dpy_, gc_);
  XCloseDisplay(dpy_);
}

// Puts the visible rows of the chart with its top at `top`; rows it left are cleared.
void BareWindow::paint_chart(int top, int old_top) const {
  // Clips to the window. With top at -16, first is 0 and the copy starts at chart row 16; a chart
  // wholly outside gives last <= first and nothing is put.
  const int first = std::max(0, top);
  const int last = std::min(kWindowHeight, top + chart_->height);
  const auto width = static_cast<unsigned>(chart_->width);
  if (last > first) {
    XPutImage(dpy_, win_, gc_, chart_, 0, first - top, kChartLeft, first, width,
              static_cast<unsigned>(last - first));
  }
  // Only the uncovered strip is cleared: moving from 40 to 56 clears the 16 rows from 40. Equal
  // tops must skip both branches, because XClearArea reads a height of 0 as down to the window's
  // bottom.
  if (old_top < top) {
    XClearArea(dpy_, win_, kChartLeft, old_top, width, static_cast<unsigned>(top - old_top), False);
  } else if (old_top > top) {
    XClearArea(dpy_, win_, kChartLeft, top + chart_->height, width,
               static_cast<unsigned>(old_top - top), False);
  }
}

int BareWindow::run(const std::function<void()>& paint_extras) {
  XMapWindow(dpy_, win_);
  mark("mapped");
  int top = kStartTop;
  bool first_paint = true;
  bool pressed = false;
  for (;;) {
    XEvent ev;
    XNextEvent(dpy_, &ev);
    switch (ev.type) {
      case Expose:
        // Expose events come in runs, and count tells how many follow; painting waits for the last
        // one.
        if (ev.xexpose.count == 0) {
          if (first_paint) mark("expose");
          paint_extras();
          paint_chart(top, top);
          if (first_paint) {
            // Sends the buffered requests before the mark is taken, so the mark does not precede
            // them.
            XFlush(dpy_);
            mark("painted");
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
          if (tolvenar::contains(kDown.rect, {ev.xbutton.x, ev.xbutton.y})) top += kStep;
          if (tolvenar::contains(kUp.rect, {ev.xbutton.x, ev.xbutton.y})) top -= kStep;
          // No flush is needed here, since XNextEvent flushes before it waits.
          if (top != old_top) paint_chart(top, old_top);
        }
        pressed = false;
        break;
      case ClientMessage:
        if (static_cast<Atom>(ev.xclient.data.l[0]) == wm_delete_) return 0;
        break;
      default:
        break;
    }
  }
}

}  // namespace bench
