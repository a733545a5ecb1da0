#include "chart_watch.h"

#include "form1_project.h"
#include "runtime/runtime.h"
#include "runtime/surface_layout.h"
#include "wait.h"
#include "x_window.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <stdexcept>

namespace tolvenar::testing {

namespace {

struct PointerState {
  int x = 0;
  int y = 0;
  bool button_down = false;
};

PointerState pointer_state(Display* d) {
  Window root = 0;
  Window child = 0;
  PointerState state;
  int window_x = 0;
  int window_y = 0;
  unsigned mask = 0;
  XQueryPointer(d, DefaultRootWindow(d), &root, &child, &state.x, &state.y, &window_x, &window_y,
                &mask);
  state.button_down = (mask & Button1Mask) != 0;
  return state;
}

// The server takes fake input in a queue of its own and gives a button event the pointer's
// place at the moment it takes it from there: sent back to back, a press meant for DOWN lands
// where the next motion put the pointer. So each step waits until the server shows it done.
void wait_for_pointer(Display* d, const char* step,
                      const std::function<bool(const PointerState&)>& done) {
  // A round trip each time, without sleeping: the server answers within microseconds.
  const auto deadline = std::chrono::steady_clock::now() + kActionTimeout;
  while (!done(pointer_state(d))) {
    if (std::chrono::steady_clock::now() >= deadline) {
      throw std::runtime_error(std::string("the X server did not take the fake ") + step);
    }
  }
}

void fake_click(Display* d, const RootPoint& origin, ClientPoint where) {
  const int x = origin.x + where.x;
  const int y = origin.y + where.y;
  XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
  wait_for_pointer(d, "motion", [&](const PointerState& p) { return p.x == x && p.y == y; });
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  wait_for_pointer(d, "press", [](const PointerState& p) { return p.button_down; });
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  wait_for_pointer(d, "release", [](const PointerState& p) { return !p.button_down; });
}

}  // namespace

ChartView::ChartView(int dots_per_inch) : model_(build_form(form1_project(), dots_per_inch)) {
  // The layout's copy of the picture at start; the label is hidden, so its font is no matter.
  const SurfaceLayout layout(*model_, [](const Element&) {
    return FontMetrics{.width_pixels = [](std::string_view) { return 0; }};
  });
  for (const DrawStep& step : layout.steps()) {
    if (const auto* picture = std::get_if<PictureStep>(&step)) {
      picture_ = picture->target;
      expected_ = crop(model_->picture(), picture->source_x, picture->source_y, picture_.width,
                       picture_.height);
    }
  }
}

ClientPoint ChartView::centre_of(std::string_view element) const {
  const PixelRect r = model_->pixel_rect(model_->element(element));
  return {r.x + r.width / 2, r.y + r.height / 2};
}

RgbaImage ChartView::region_of(const RgbaImage& screenshot) const {
  return crop(screenshot, picture_.x, picture_.y, picture_.width, picture_.height);
}

bool ChartView::at_start(const RgbaImage& screenshot) const {
  return same_pixels(region_of(screenshot), expected_);
}

std::string ChartView::difference(const RgbaImage& screenshot) const {
  return first_difference(region_of(screenshot), expected_);
}

std::optional<Window> wait_for_chart_window(const XSession& session, const ChartView& chart,
                                            std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  const std::optional<Window> window = find_window_by_title(session.display(), "Tolvenar", timeout);
  if (!window) return std::nullopt;
  const auto left =
      std::max(std::chrono::milliseconds(0), std::chrono::duration_cast<std::chrono::milliseconds>(
                                                 deadline - std::chrono::steady_clock::now()));
  const bool drawn = wait_for_screenshot(
                         session.display(), *window,
                         [&](const RgbaImage& shot) { return chart.at_start(shot); }, left)
                         .accepted;
  if (!drawn) return std::nullopt;
  return window;
}

std::optional<RgbaImage> capture_info_view(const XSession& session, Window window,
                                           const ChartView& chart,
                                           std::chrono::milliseconds timeout) {
  click_once(session, window, chart.centre_of("Command3"));
  std::optional<RgbaImage> previous;
  std::optional<RgbaImage> settled;
  wait_until(timeout, [&] {
    const RgbaImage shot = screenshot(session.display(), window);
    if (chart.at_start(shot)) return false;
    RgbaImage region = chart.region_of(shot);
    if (previous && same_pixels(*previous, region)) {
      settled = std::move(region);
      return true;
    }
    previous = std::move(region);
    return false;
  });
  click_once(session, window, chart.centre_of("Command3"));
  const bool back = wait_for_screenshot(
                        session.display(), window,
                        [&](const RgbaImage& shot) { return chart.at_start(shot); }, timeout)
                        .accepted;
  if (!back) return std::nullopt;
  return settled;
}

void click_down_up(const XSession& session, Window window, const ChartView& chart,
                   std::size_t pairs) {
  Display* d = session.display();
  const RootPoint origin = client_origin(d, window);
  const ClientPoint down = chart.centre_of("Command2");
  const ClientPoint up = chart.centre_of("Command1");
  for (std::size_t i = 0; i < pairs; ++i) {
    fake_click(d, origin, down);
    fake_click(d, origin, up);
  }
}

void click_once(const XSession& session, Window window, ClientPoint where) {
  Display* d = session.display();
  fake_click(d, client_origin(d, window), where);
}

std::optional<long> peak_resident_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  while (status >> key) {
    if (key == "VmHWM:") {
      long kib = 0;
      if (status >> kib) return kib;
      return std::nullopt;
    }
    status.ignore(4096, '\n');
  }
  return std::nullopt;
}

}  // namespace tolvenar::testing
