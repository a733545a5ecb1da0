/*
 * Checks a real chart window against forms built from the same project. One form stays as built
 * and stands for the start look; the other is given the clicks sent to the window, so it shows
 * what the window should look like now. The functions below turn points of the form into fake
 * clicks on the root window, then take screenshots until one matches the right form or time runs
 * out.
 */
#include "chart_watch.h"

#include "form1_project.h"
#include "form1_screen.h"
#include "input.h"
#include "runtime/runtime.h"
#include "wait.h"
#include "x_window.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace tolvenar::testing {

namespace {

// The handlers never fail on the clicks the tests give: a failure is the test's.
class ChartModelHost : public RuntimeHost {
 public:
  void report_runtime_error(const RuntimeError& error) override {
    throw std::runtime_error("the chart's model failed: " + runtime_error_message(error));
  }
  // Throwing keeps the test process alive and still honours [[noreturn]].
  [[noreturn]] void end_program(int status) override {
    throw std::runtime_error("the chart's model ended with status " + std::to_string(status));
  }
};

}  // namespace

// Two separate builds, so that clicks dispatched to now_ leave model_ as the start look.
ChartView::ChartView(int dots_per_inch)
    : model_(build_form(form1_project(), dots_per_inch)),
      now_(build_form(form1_project(), dots_per_inch)) {}

// Moves the model only; the window needs the same clicks, in the same order, or the two part.
void ChartView::follow_click(std::string_view element, std::size_t count) {
  ChartModelHost host;
  for (std::size_t i = 0; i < count; ++i) {
    dispatch_event(form1_project(), *now_, element, Event::click, host);
  }
}

// Judges by Image1's visibility and pixel rectangle alone; a change elsewhere on the form goes
// unnoticed here.
bool ChartView::model_at_start() const {
  const Element& chart = now_->element("Image1");
  return chart.visible() &&
         now_->pixel_rect(chart) == model_->pixel_rect(model_->element("Image1"));
}

std::string ChartView::difference_now(const RgbaImage& screenshot) const {
  return view_difference(screenshot, *now_);
}

// Taken from the start form, in client-area pixels, so clicks the model has followed do not shift
// the point. Halves round down: x 10 and width 25 give 22.
PixelPoint ChartView::centre_of(std::string_view element) const {
  const PixelRect r = model_->pixel_rect(model_->element(element));
  return {r.x + r.width / 2, r.y + r.height / 2};
}

RgbaImage ChartView::region_of(const RgbaImage& screenshot) const {
  return crop(screenshot, 0, 0, surface_width(*model_), model_->client_size().height);
}

bool ChartView::at_start(const RgbaImage& screenshot) const {
  return view_difference(screenshot, *model_).empty();
}

std::string ChartView::difference(const RgbaImage& screenshot) const {
  return view_difference(screenshot, *model_);
}

// One timeout covers both finding the window and its first drawing: of 10 s, a window found after
// 3 s leaves 7 s. Empty when either fails.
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

// Clicks Command3 to leave the start look and again to return to it. Each wait has the whole
// timeout, so the call can take about twice that.
std::optional<RgbaImage> capture_info_view(const XSession& session, Window window,
                                           const ChartView& chart,
                                           std::chrono::milliseconds timeout) {
  click_once(session, window, chart.centre_of("Command3"));
  std::optional<RgbaImage> previous;
  std::optional<RgbaImage> settled;
  wait_until(timeout, [&] {
    const RgbaImage shot = screenshot(session.display(), window);
    // Until the first click shows, two shots of the start look would be alike and pass for a
    // settled view.
    if (chart.at_start(shot)) return false;
    RgbaImage region = chart.region_of(shot);
    if (previous && same_pixels(*previous, region)) {
      settled = std::move(region);
      return true;
    }
    previous = std::move(region);
    return false;
  });
  // Sent even when nothing settled; the result is then empty whether or not the start look
  // returns.
  click_once(session, window, chart.centre_of("Command3"));
  const bool back = wait_for_screenshot(
                        session.display(), window,
                        [&](const RgbaImage& shot) { return chart.at_start(shot); }, timeout)
                        .accepted;
  if (!back) return std::nullopt;
  return settled;
}

// Reads the origin once, so the window must stay put throughout. Returns without waiting for the
// window to draw the result.
void click_down_up(const XSession& session, Window window, ChartView& chart, std::size_t pairs) {
  const RootPoint origin = client_origin(session.display(), window);
  const PixelPoint down = chart.centre_of("Command2");
  const PixelPoint up = chart.centre_of("Command1");
  for (std::size_t i = 0; i < pairs; ++i) {
    fake_click(session, {origin.x + down.x, origin.y + down.y});
    fake_click(session, {origin.x + up.x, origin.y + up.y});
    chart.follow_click("Command2");
    chart.follow_click("Command1");
  }
}

// `where` is in client-area pixels: with the origin at (100, 50), (20, 30) is clicked at (120, 80)
// on the root window.
void click_once(const XSession& session, Window window, PixelPoint where) {
  const RootPoint origin = client_origin(session.display(), window);
  fake_click(session, {origin.x + where.x, origin.y + where.y});
}

bool click_and_wait(const XSession& session, Window window, ChartView& chart,
                    std::string_view element, ChartAtStart expected,
                    std::chrono::milliseconds timeout) {
  click_once(session, window, chart.centre_of(element));
  chart.follow_click(element);
  // The click has already been sent by now; only the wait is skipped.
  if (chart.model_at_start() != (expected == ChartAtStart::yes)) {
    return false;  // the test expects what the model does not do
  }
  // Compared with the form that followed the clicks, so this also works away from the start look.
  return wait_for_screenshot(
             session.display(), window,
             [&](const RgbaImage& shot) { return chart.difference_now(shot).empty(); }, timeout)
      .accepted;
}

}  // namespace tolvenar::testing
