#include "driven_program.h"

#include "form1_project.h"
#include "input.h"
#include "model_host.h"
#include "runtime/runtime.h"
#include "wait.h"
#include "x_window.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace tolvenar::testing {

namespace {

// Bold red text makes a few hundred pixels of full red at the least.
constexpr int kMinRedPixels = 300;

bool pure_red(const RgbaImage& image, int x, int y) {
  const std::uint8_t* p = image.pixel(x, y);
  return p[0] == 255 && p[1] == 0 && p[2] == 0;
}

// The chart view: the visible rows of the decoded picture one pixel inside Image1's frame.
// The info view: red text in Label1's rectangle and no chart where it stood.
bool shows(const RgbaImage& shot, const Form& model) {
  // A window that is gone or not viewable gives no picture of the client area's size.
  if (shot.width != model.client_size().width || shot.height != model.client_size().height) {
    return false;
  }
  const PixelRect frame = model.pixel_rect(model.element("Image1"));
  const RgbaImage& picture = model.picture();
  const int top = std::max(frame.y + 1, 0);
  const int bottom = std::min(frame.y + 1 + picture.height, model.client_size().height);
  const RgbaImage chart = crop(picture, 0, top - (frame.y + 1), picture.width, bottom - top);
  const bool chart_shown =
      same_pixels(crop(shot, frame.x + 1, top, chart.width, chart.height), chart);
  if (model.element("Image1").visible()) {
    return chart_shown;
  }
  const PixelRect label = model.pixel_rect(model.element("Label1"));
  int red = 0;
  for (int y = label.y; y < label.y + label.height; ++y) {
    for (int x = label.x; x < label.x + label.width; ++x) {
      red += pure_red(shot, x, y) ? 1 : 0;
    }
  }
  return !chart_shown && red >= kMinRedPixels;
}

}  // namespace

DrivenProgram::DrivenProgram(XSession& session, Program program)
    : session_(session),
      program_(std::move(program)),
      model_(build_form(form1_project(), session.dpi())) {}

std::string DrivenProgram::wait_for_start() {
  const std::optional<Window> found =
      find_window_by_title(session_.display(), "Tolvenar", kStartTimeout);
  if (!found) {
    return "no window titled Tolvenar";
  }
  window_ = *found;
  const ScreenshotWait start = wait_for_screenshot(
      session_.display(), window_, [&](const RgbaImage& shot) { return shows(shot, *model_); },
      kActionTimeout);
  return start.accepted ? "" : "the window never showed the chart at its start place";
}

std::string DrivenProgram::click(const char* name) {
  const PixelRect button = model_->pixel_rect(model_->element(name));
  click_at(session_, window_, button.x + button.width / 2, button.y + button.height / 2);
  const Project& project = form1_project();
  // The dispatch passes over a click nothing is bound to; here that is the test's mistake.
  if (std::ranges::none_of(project.bindings,
                           [&](const EventBinding& b) { return b.element == name; })) {
    return std::string("no handler is bound to ") + name;
  }
  ModelHost host;
  dispatch_event(project, *model_, name, Event::click, host);
  const ScreenshotWait after = wait_for_screenshot(
      session_.display(), window_, [&](const RgbaImage& shot) { return shows(shot, *model_); },
      kActionTimeout);
  return after.accepted ? "" : std::string("the window did not show the click on ") + name;
}

}  // namespace tolvenar::testing
