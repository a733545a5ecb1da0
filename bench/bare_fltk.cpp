// The toolkit's own floor for this window: three labelled Fl_Buttons at the buttons' places,
// a framed box showing the chart, and DOWN and UP moving the box by the viewer's step.
#include "bench_trace.h"
#include "builtin.h"
#include "decoders.h"
#include "window_places.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <vector>

namespace {

using bench::kStep;

// A widget that marks the first time it is drawn; nothing else differs from the plain one.
template <typename Widget>
class Traced : public Widget {
 public:
  template <typename... Args>
  Traced(const char* begin, const char* end, Args... args)
      : Widget(args...), begin_(begin), end_(end) {}
  void draw() override {
    if (first_ && begin_ != nullptr) bench::mark(begin_);
    Widget::draw();
    if (first_) bench::mark(end_);
    first_ = false;
  }

 private:
  const char* begin_;
  const char* end_;
  bool first_ = true;
};

Fl_Box* chart_box = nullptr;

void move_chart(Fl_Widget* button, long step) {
  const int dy = static_cast<int>(step);
  Fl_Window* win = button->window();
  const int old_y = chart_box->y();
  chart_box->position(chart_box->x(), old_y + dy);
  // Only the old and the new frame need painting; the buttons stay as they are.
  const int top = dy > 0 ? old_y : old_y + dy;
  win->damage(FL_DAMAGE_ALL, chart_box->x(), top, chart_box->w(), chart_box->h() + kStep);
}

int run() {
  auto decoded = tolvenar::decode_bmp(tolvenar::builtin::chart_bmp());
  if (!decoded) {
    std::fprintf(stderr, "bare_fltk: chart: %s\n", decoded.error().c_str());
    return 1;
  }
  const tolvenar::RgbaImage& chart = decoded.value();
  // The chart is opaque: three channels keep FLTK off its alpha path.
  std::vector<unsigned char> rgb;
  rgb.reserve(chart.rgba.size() / 4 * 3);
  for (std::size_t i = 0; i < chart.rgba.size(); i += 4) {
    rgb.insert(rgb.end(), {chart.rgba[i], chart.rgba[i + 1], chart.rgba[i + 2]});
  }
  Fl_RGB_Image picture(rgb.data(), chart.width, chart.height, 3);
  bench::mark("decoded");

  Traced<Fl_Window> win("draw_begin", "draw_end", bench::kWindowWidth, bench::kWindowHeight,
                        "bare fltk");
  Traced<Fl_Box> box(nullptr, "chart_drawn", FL_BORDER_FRAME, bench::kChartFrame.x,
                     bench::kChartFrame.y, chart.width + 2, chart.height + 2, nullptr);
  box.image(picture);
  chart_box = &box;
  using bench::kDown;
  using bench::kNfo;
  using bench::kUp;
  Traced<Fl_Button> up(nullptr, "button_drawn", kUp.rect.x, kUp.rect.y, kUp.rect.width,
                       kUp.rect.height, kUp.caption);
  Traced<Fl_Button> nfo(nullptr, "button_drawn", kNfo.rect.x, kNfo.rect.y, kNfo.rect.width,
                        kNfo.rect.height, kNfo.caption);
  Traced<Fl_Button> down(nullptr, "button_drawn", kDown.rect.x, kDown.rect.y, kDown.rect.width,
                         kDown.rect.height, kDown.caption);
  // Captions wider than the 17-pixel buttons stay inside them rather than spill onto the chart.
  for (Fl_Button* b : {&up, &nfo, &down}) b->align(FL_ALIGN_CENTER | FL_ALIGN_CLIP);
  up.callback(move_chart, long{-kStep});
  down.callback(move_chart, long{kStep});
  win.end();
  win.size_range(bench::kWindowWidth, bench::kWindowHeight, bench::kWindowWidth,
                 bench::kWindowHeight);
  fl_open_display();
  bench::mark("display");
  win.show();
  bench::mark("shown");
  const int status = Fl::run();
  chart_box = nullptr;
  return status;
}

}  // namespace

int main() {
  bench::mark("main");
  try {
    return run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bare_fltk: %s\n", e.what());
    return 1;
  }
}
