// The floor for a window whose first frame shows antialiased text: the bare Xlib window with
// the three buttons' captions drawn by Xft, letters stacked and centred as the viewer shows
// them, in the sans-serif face at FLTK's default 14 pixels.
#include "bare_window.h"
#include "bench_trace.h"

#include <X11/Xft/Xft.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr double kCaptionPixels = 14.0;

// The Xft objects the captions need, freed before the display closes.
class Captions {
 public:
  Captions(Display* dpy, Window win) : dpy_(dpy) {
    const int screen = DefaultScreen(dpy);
    font_ = XftFontOpen(dpy, screen, XFT_FAMILY, XftTypeString, "sans", XFT_PIXEL_SIZE,
                        XftTypeDouble, kCaptionPixels, nullptr);
    draw_ = XftDrawCreate(dpy, win, DefaultVisual(dpy, screen), DefaultColormap(dpy, screen));
    const XRenderColor black{0, 0, 0, 0xFFFF};
    have_colour_ = XftColorAllocValue(dpy, DefaultVisual(dpy, screen), DefaultColormap(dpy, screen),
                                      &black, &colour_) != 0;
  }
  Captions(const Captions&) = delete;
  Captions& operator=(const Captions&) = delete;
  ~Captions() {
    const int screen = DefaultScreen(dpy_);
    if (have_colour_) {
      XftColorFree(dpy_, DefaultVisual(dpy_, screen), DefaultColormap(dpy_, screen), &colour_);
    }
    if (draw_ != nullptr) XftDrawDestroy(draw_);
    if (font_ != nullptr) XftFontClose(dpy_, font_);
  }
  bool ready() const { return font_ != nullptr && draw_ != nullptr && have_colour_; }

  // One letter under another, the column centred in the button.
  void paint() const {
    for (const bench::ButtonPlace& button : {bench::kUp, bench::kNfo, bench::kDown}) {
      const auto letters = static_cast<int>(std::strlen(button.caption));
      const int line = font_->ascent + font_->descent;
      int baseline = button.rect.y + (button.rect.height - letters * line) / 2 + font_->ascent;
      for (int i = 0; i < letters; ++i) {
        const auto* letter = reinterpret_cast<const FcChar8*>(button.caption + i);
        XGlyphInfo extents{};
        XftTextExtentsUtf8(dpy_, font_, letter, 1, &extents);
        const int x = button.rect.x + (button.rect.width - extents.xOff) / 2;
        XftDrawStringUtf8(draw_, &colour_, font_, x, baseline, letter, 1);
        baseline += line;
      }
    }
  }

 private:
  Display* dpy_;
  XftFont* font_ = nullptr;
  XftDraw* draw_ = nullptr;
  XftColor colour_{};
  bool have_colour_ = false;
};

}  // namespace

int main() {
  bench::mark("main");
  const auto window = bench::BareWindow::open("bare xlib xft");
  if (!window) return 1;
  const Captions captions(window->display(), window->window());
  if (!captions.ready()) {
    std::fprintf(stderr, "bare xlib xft: no sans-serif font\n");
    return 1;
  }
  bench::mark("fonts");
  return window->run([&captions] { captions.paint(); });
}
