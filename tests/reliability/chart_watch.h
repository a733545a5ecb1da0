// What the reliability tests need beyond the X harness: telling the chart view and the info
// view apart by their pixels, and clicking the program's buttons as fast as the test
// extension can.
#pragma once

#include "image.h"
#include "process.h"
#include "x_session.h"
#include "x_types.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace tolvenar::testing {

// The buttons' centres in client pixels at 96 dots per inch.
struct ClientPoint {
  int x = 0;
  int y = 0;
};
inline constexpr ClientPoint kUpButton{672, 76};
inline constexpr ClientPoint kNfoButton{672, 196};
inline constexpr ClientPoint kDownButton{672, 316};

// The part of the decoded chart that stands in the client area at start: the picture's
// top-left pixel is one pixel inside the frame at (8, 8), and the client area's lower edge
// cuts it off.
class ChartView {
 public:
  ChartView();
  // The picture's area of a client screenshot.
  RgbaImage region_of(const RgbaImage& screenshot) const;
  // True when the screenshot shows the chart exactly where it stands at start.
  bool at_start(const RgbaImage& screenshot) const;
  // Where the first pixel differs, for a failure message.
  std::string difference(const RgbaImage& screenshot) const;

 private:
  RgbaImage expected_;
};

// The program's window, once openbox shows it and it has drawn the chart at its start place.
std::optional<Window> wait_for_chart_window(const XSession& session, const ChartView& chart,
                                            std::chrono::milliseconds timeout);

// The picture's area of the info view: clicks NFO, waits until the area stops changing and
// shows no chart, clicks NFO again and waits for the chart. The program must be in the chart
// view at its start place with no click pending.
std::optional<RgbaImage> capture_info_view(const XSession& session, Window window,
                                           const ChartView& chart,
                                           std::chrono::milliseconds timeout);

// Presses and releases the first mouse button `pairs` times on DOWN and then on UP, through
// the X test extension without any pause; returns once the server has taken every event.
void click_down_up(const XSession& session, Window window, std::size_t pairs);

// One click through the X test extension, in the same stream as click_down_up's.
void click_once(const XSession& session, Window window, ClientPoint where);

}  // namespace tolvenar::testing
