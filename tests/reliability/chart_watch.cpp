#include "chart_watch.h"

#include "builtin.h"
#include "decoders.h"
#include "input.h"
#include "wait.h"
#include "x_window.h"

#include <algorithm>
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
  const RootPoint origin = client_origin(session.display(), window);
  const RootPoint down{origin.x + kDownButton.x, origin.y + kDownButton.y};
  const RootPoint up{origin.x + kUpButton.x, origin.y + kUpButton.y};
  for (std::size_t i = 0; i < pairs; ++i) {
    fake_click(session, down);
    fake_click(session, up);
  }
}

void click_once(const XSession& session, Window window, ClientPoint where) {
  const RootPoint origin = client_origin(session.display(), window);
  fake_click(session, {origin.x + where.x, origin.y + where.y});
}

}  // namespace tolvenar::testing
