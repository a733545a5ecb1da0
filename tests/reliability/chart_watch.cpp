#include "chart_watch.h"

#include "builtin.h"
#include "decoders.h"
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

// At 96 dots per inch: the frame at (8, 8), the picture inside it, the client area 391 high.
constexpr int kPictureLeft = 9;
constexpr int kPictureTop = 9;
constexpr int kClientHeight = 391;

RgbaImage decoded_chart() {
  auto chart = decode_bmp(builtin::chart_bmp());
  if (!chart.ok()) throw std::runtime_error("the built-in chart does not decode: " + chart.error());
  return std::move(chart.value());
}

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

ChartView::ChartView() {
  const RgbaImage chart = decoded_chart();
  expected_ = crop(chart, 0, 0, chart.width, std::min(chart.height, kClientHeight - kPictureTop));
}

RgbaImage ChartView::region_of(const RgbaImage& screenshot) const {
  return crop(screenshot, kPictureLeft, kPictureTop, expected_.width, expected_.height);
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
  click_once(session, window, kNfoButton);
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
  click_once(session, window, kNfoButton);
  const bool back = wait_for_screenshot(
                        session.display(), window,
                        [&](const RgbaImage& shot) { return chart.at_start(shot); }, timeout)
                        .accepted;
  if (!back) return std::nullopt;
  return settled;
}

void click_down_up(const XSession& session, Window window, std::size_t pairs) {
  Display* d = session.display();
  const RootPoint origin = client_origin(d, window);
  for (std::size_t i = 0; i < pairs; ++i) {
    fake_click(d, origin, kDownButton);
    fake_click(d, origin, kUpButton);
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
