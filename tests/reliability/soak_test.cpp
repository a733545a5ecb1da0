// DOWN and UP clicked in turn as fast as the X test extension sends them: the program keeps
// answering, the chart ends exactly where it started, and its peak memory stays flat.
#include <gtest/gtest.h>

#include "chart_watch.h"
#include "launcher.h"
#include "process.h"
#include "wait.h"
#include "x_session.h"
#include "x_window.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace tolvenar::testing {
namespace {

constexpr std::size_t kWarmUpClicks = 1000;
// AddressSanitizer keeps freed blocks in quarantine, so its program's peak memory grows by
// design; there only the figures are shown.
#ifdef TOLVENAR_PROGRAM_SANITIZED
constexpr bool kCheckMemory = false;
#else
constexpr bool kCheckMemory = true;
#endif
// A leak grows the peak with the clicks, in each half of the run after the warm-up alike;
// the allocator's noise is a step taken once (a heap or a buffer of the X library grown), of
// any size. Growth beyond this in both halves is a leak: 8 bytes a click over the default run.
constexpr long kNoiseKib = 16;
// The queue of clicks may take a while to drain; the program must still answer at its end.
constexpr auto kDrainTimeout = std::chrono::milliseconds(120000);

// 5,000 clicks by default; scripts/soak asks for more.
std::size_t soak_clicks() {
  const char* wanted = std::getenv("TOLVENAR_SOAK_CLICKS");
  const std::size_t clicks = wanted != nullptr ? std::stoul(wanted) : 5000;
  return clicks < 2 * kWarmUpClicks ? 2 * kWarmUpClicks : clicks;
}

// Clicks NFO twice and waits for the model's info view and then its chart view; since the
// server hands events over in order, seeing the info view means every click sent before it
// was handled.
void drain(const XSession& session, Window window, ChartView& chart) {
  click_once(session, window, chart.centre_of("Command3"));
  chart.follow_click("Command3");
  const ScreenshotWait info = wait_for_screenshot(
      session.display(), window,
      [&](const RgbaImage& shot) { return chart.difference_now(shot).empty(); }, kDrainTimeout);
  if (!info.accepted) save_ppm(info.image, "soak-info.ppm");
  ASSERT_TRUE(info.accepted) << "the program stopped answering: the info view never came "
                                "(soak-info.ppm): "
                             << chart.difference_now(info.image);
  click_once(session, window, chart.centre_of("Command3"));
  chart.follow_click("Command3");
  ASSERT_TRUE(chart.model_at_start()) << "the clicks were not in pairs";
  const ScreenshotWait back = wait_for_screenshot(
      session.display(), window,
      [&](const RgbaImage& shot) { return chart.difference_now(shot).empty(); }, kActionTimeout);
  if (!back.accepted) save_ppm(back.image, "soak-end.ppm");
  ASSERT_TRUE(back.accepted) << "the chart did not come back to its start (soak-end.ppm): "
                             << chart.difference_now(back.image);
}

TEST(Soak, AlternatingDownAndUpKeepsTheChartInPlaceAndMemoryFlat) {
  const std::size_t clicks = soak_clicks();
  XSession session;
  ChartView chart(session.dpi());
  Program program = launcher().start(session, session.dpi());
  const std::optional<Window> window = wait_for_chart_window(session, chart, kStartTimeout);
  ASSERT_TRUE(window) << "no window showing the chart at its start place";

  click_down_up(session, *window, chart, kWarmUpClicks / 2);
  drain(session, *window, chart);
  if (HasFatalFailure()) return;
  const std::optional<long> warm = peak_resident_kib(program.pid());
  ASSERT_TRUE(warm);

  const std::size_t half = (clicks - kWarmUpClicks) / 2;
  click_down_up(session, *window, chart, half / 2);
  drain(session, *window, chart);
  if (HasFatalFailure()) return;
  const std::optional<long> middle = peak_resident_kib(program.pid());
  ASSERT_TRUE(middle);

  click_down_up(session, *window, chart, half / 2);
  drain(session, *window, chart);
  if (HasFatalFailure()) return;
  const std::optional<long> end = peak_resident_kib(program.pid());
  ASSERT_TRUE(end);
  ASSERT_TRUE(program.running());

  std::printf(
      "soak: %zu clicks, VmHWM %ld KiB after %zu, %ld KiB after %zu (+%ld KiB), %ld KiB at the "
      "end (+%ld KiB)\n",
      clicks, *warm, kWarmUpClicks, *middle, kWarmUpClicks + half, *middle - *warm, *end,
      *end - *middle);
  if (kCheckMemory) {
    EXPECT_FALSE(*middle - *warm > kNoiseKib && *end - *middle > kNoiseKib)
        << "the peak memory grew in both halves of the run: a leak";
  }
}

}  // namespace
}  // namespace tolvenar::testing
