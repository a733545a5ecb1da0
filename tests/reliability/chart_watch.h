// What the reliability tests need beyond the end-to-end harness: telling the chart view and
// the info view apart by their pixels, and clicking the buttons where the program's layout
// puts them, through the harness's fake input.
#pragma once

#include "image.h"
#include "runtime/form.h"
#include "x_session.h"
#include "x_types.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tolvenar::testing {

struct ClientPoint {
  int x = 0;
  int y = 0;
};

// Form1's view at start at the session's dpi, as the shared screen oracle works it out: the
// chart at its start place, bare background and the frame around it.
class ChartView {
 public:
  explicit ChartView(int dots_per_inch);
  // The centre of an element at start, in client pixels ("Command1" is UP).
  ClientPoint centre_of(std::string_view element) const;
  // The surface of a client screenshot: what the run time draws, left of the buttons.
  RgbaImage region_of(const RgbaImage& screenshot) const;
  // True when the screenshot shows the start view.
  bool at_start(const RgbaImage& screenshot) const;
  // Where it does not, for a failure message.
  std::string difference(const RgbaImage& screenshot) const;

 private:
  std::unique_ptr<Form> model_;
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
void click_down_up(const XSession& session, Window window, const ChartView& chart,
                   std::size_t pairs);

// One click through the X test extension, in the same stream as click_down_up's.
void click_once(const XSession& session, Window window, ClientPoint where);

// Whether the picture's area shows the chart where it stands at start.
enum class ChartAtStart : bool { no, yes };

// Clicks the centre of `element` as click_once does and waits until the chart stands at its
// start place, or for `no` until it does not; true when it came to that within `timeout`.
bool click_and_wait(const XSession& session, Window window, const ChartView& chart,
                    std::string_view element, ChartAtStart expected,
                    std::chrono::milliseconds timeout);

}  // namespace tolvenar::testing
