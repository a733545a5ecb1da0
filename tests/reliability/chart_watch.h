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

// Form1's view at start at the session's dpi, as the shared screen oracle works it out: the
// chart at its start place, bare background and the frame around it; and the view of the
// state the clicks given to the window so far reached, on a model that takes them too.
class ChartView {
 public:
  explicit ChartView(int dots_per_inch);
  // The centre of an element at start, in client pixels ("Command1" is UP).
  PixelPoint centre_of(std::string_view element) const;
  // The surface of a client screenshot: what the run time draws, left of the buttons.
  RgbaImage region_of(const RgbaImage& screenshot) const;
  // True when the screenshot shows the start view.
  bool at_start(const RgbaImage& screenshot) const;
  // Where it does not, for a failure message.
  std::string difference(const RgbaImage& screenshot) const;

  // Gives the model of the state reached `count` clicks on `element`, as the window got them.
  void follow_click(std::string_view element, std::size_t count = 1);
  // Whether the model's chart stands where it stands at start, and shows.
  bool model_at_start() const;
  // Where a screenshot differs from the view of the state reached; empty when it shows it.
  std::string difference_now(const RgbaImage& screenshot) const;

 private:
  std::unique_ptr<Form> model_;
  std::unique_ptr<Form> now_;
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
// The chart's model takes the same clicks.
void click_down_up(const XSession& session, Window window, ChartView& chart, std::size_t pairs);

// One click through the X test extension, in the same stream as click_down_up's.
void click_once(const XSession& session, Window window, PixelPoint where);

// Whether the picture's area shows the chart where it stands at start.
enum class ChartAtStart : bool { no, yes };

// Clicks the centre of `element` as click_once does, gives the chart's model the click, and
// waits until the window shows the model's view of the state reached, which for `yes` has the
// chart at its start place and for `no` has it elsewhere or hidden; true when the model
// agrees with `expected` and the window came to its view within `timeout`. A frame drawn
// half-way is neither.
bool click_and_wait(const XSession& session, Window window, ChartView& chart,
                    std::string_view element, ChartAtStart expected,
                    std::chrono::milliseconds timeout);

}  // namespace tolvenar::testing
