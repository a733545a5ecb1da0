// Two labels in one face at 8 and 24 points: each one's text stands as tall as its own size
// makes it, so neither is drawn or laid out in the other's font.
#include <gtest/gtest.h>

#include "form1_screen.h"
#include "launcher.h"
#include "wait.h"
#include "x_session.h"
#include "x_window.h"

#include <algorithm>
#include <climits>

namespace tolvenar::testing {
namespace {

constexpr int kDpi = 96;

struct Ink {
  int top = INT_MAX;
  int bottom = INT_MIN;
  int height() const { return bottom < top ? 0 : bottom - top + 1; }
};

// The rows of `shot` inside `area` (pixels) that hold a pixel nearer `colour` than the
// background: the glyphs' ink, their smoothed edges counted.
Ink ink_rows(const RgbaImage& shot, const PixelRect& area, Rgb colour) {
  Ink ink;
  for (int y = area.y; y < area.y + area.height; ++y) {
    for (int x = area.x; x < area.x + area.width; ++x) {
      const Rgb p = rgb_at(shot, x, y);
      const bool inked =
          colour.r == 255 ? p.r > p.g + 64 && p.r > p.b + 64 : p.b > p.r + 64 && p.b > p.g + 64;
      if (inked) {
        ink.top = std::min(ink.top, y);
        ink.bottom = std::max(ink.bottom, y);
      }
    }
  }
  return ink;
}

TEST(LabelFontsTest, EachLabelIsDrawnInItsOwnSize) {
  if (!native_launcher()) {
    GTEST_SKIP() << "the two-label program is built for the Linux run time";
  }
  XSession session(kDpi);
  E2eOptions options = e2e_options();
  options.program = TOLVENAR_TWO_LABELS_PROGRAM;
  const std::unique_ptr<Launcher> two_labels = make_launcher(options);
  Program program = two_labels->start(session, kDpi);
  const std::optional<Window> window =
      find_window_by_title(session.display(), "Tolvenar", kStartTimeout);
  ASSERT_TRUE(window) << program.stderr_text();
  // At 96 dpi: the labels at (10, 10) and (10, 90), 300 x 60 pixels each.
  const PixelRect small{10, 10, 300, 60};
  const PixelRect large{10, 90, 300, 60};
  Ink red;
  Ink blue;
  const ScreenshotWait shot = wait_for_screenshot(
      session.display(), *window,
      [&](const RgbaImage& s) {
        red = ink_rows(s, small, kPureRed);
        blue = ink_rows(s, large, {0, 0, 255});
        return red.height() > 0 && blue.height() > 0;
      },
      kActionTimeout);
  ASSERT_TRUE(shot.accepted) << "no red and blue text; stderr: " << program.stderr_text();
  // Capitals about 0.7 of the size: 8 and 23 pixels at 11 and 32 pixels' size.
  EXPECT_GE(blue.height(), 2 * red.height()) << red.height() << " against " << blue.height();
  EXPECT_GE(red.height(), 5);
  EXPECT_LE(red.height(), 11);
  EXPECT_GE(blue.height(), 18);
  EXPECT_LE(blue.height(), 32);
}

}  // namespace
}  // namespace tolvenar::testing
