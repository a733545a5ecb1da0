/*
 * Judges the program's window by a model form that is given the same clicks. Real input goes to
 * the window first, then the same event goes to the model, and screenshots are compared with the
 * model's view until they agree or time runs out. While Label1 is visible the picture is judged by
 * colour rules, otherwise it must equal a computed chart picture. The checks return an empty
 * string on success and a description of the problem otherwise. The window has to be found or
 * attached before any click or screenshot.
 */
#include "form1_screen.h"

#include "form1_project.h"
#include "input.h"
#include "runtime/runtime.h"
#include "x_window.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace tolvenar::testing {

namespace {

// Writes through the const pointer that pixel gives, so the image itself must not be a const
// object. Alpha is written too, because chart_view's buffer starts as zeros.
void set_rgb(RgbaImage& image, int x, int y, Rgb colour) {
  auto* p = const_cast<std::uint8_t*>(image.pixel(x, y));
  p[0] = colour.r;
  p[1] = colour.g;
  p[2] = colour.b;
  p[3] = 255;
}

// Seven lines of bold text: a few hundred pixels of full red at the least.
constexpr int kMinPureRed = 300;

// The handlers never fail on the tested paths: a failure is the test's mistake, said by the
// step that met it.
class ScreenModelHost : public RuntimeHost {
 public:
  // Keeps the message instead of throwing: step stops at the first failure and returns this text.
  void report_runtime_error(const RuntimeError& error) override {
    failure = "the model's handler failed: " + runtime_error_message(error);
  }
  [[noreturn]] void end_program(int status) override {
    throw std::runtime_error("the model ended with status " + std::to_string(status));
  }
  std::string failure;
};

}  // namespace

// The smallest left edge in the focus chain wins: with a client 400 wide and buttons at 300 and
// 310 the surface is 300 wide. An empty chain gives the whole client width.
int surface_width(const Form& model) {
  int left = model.client_size().width;
  for (const Element* button : model.focus_chain()) {
    left = std::min(left, model.pixel_rect(*button).x);
  }
  return left;
}

Rgb background_of(const RgbaImage& client_shot) {
  return rgb_at(client_shot, client_shot.width - 1, client_shot.height - 1);
}

RgbaImage chart_view(const Form& model, Rgb background) {
  const PixelSize client = model.client_size();
  RgbaImage expected{.width = surface_width(model), .height = client.height, .rgba = {}};
  // The cast comes first so that the whole product is computed in size_t, not in int.
  expected.rgba.resize(static_cast<std::size_t>(expected.width) * expected.height * 4U);
  const Element& image = model.element("Image1");
  const PixelRect frame = model.pixel_rect(image);
  for (int y = 0; y < expected.height; ++y) {
    for (int x = 0; x < expected.width; ++x) {
      Rgb colour = background;
      if (image.visible() && contains(frame, {x, y})) {
        // A frame at x 10 with width 102 has its border in columns 10 and 111, and columns 11 to
        // 110 show picture columns 0 to 99. The picture must therefore cover the frame less one
        // pixel on each side.
        const bool on_border = x == frame.x || y == frame.y || x == frame.x + frame.width - 1 ||
                               y == frame.y + frame.height - 1;
        colour =
            on_border ? kFrameColour : rgb_at(model.picture(), x - frame.x - 1, y - frame.y - 1);
      }
      set_rgb(expected, x, y, colour);
    }
  }
  return expected;
}

// Blending towards pure red raises red and lowers green and blue together. Over a grey of 240, a
// half blend of (248, 120, 120) passes, while (248, 120, 100) fails because green and blue are
// more than 8 apart.
bool red_ink(Rgb pixel, Rgb background) {
  return pixel.r >= background.r && pixel.g <= background.g && pixel.b <= background.b &&
         pixel.r >= pixel.g && std::abs(pixel.g - pixel.b) <= 8;
}

std::string check_info_view(const RgbaImage& surface, const Form& model, Rgb background) {
  const PixelRect label = model.pixel_rect(model.element("Label1"));
  int pure_red = 0;
  for (int y = 0; y < surface.height; ++y) {
    for (int x = 0; x < surface.width; ++x) {
      const Rgb pixel = rgb_at(surface, x, y);
      // Equality with the background is tested apart from red_ink, which would refuse a background
      // whose own green and blue differ by more than 8.
      const bool ok = contains(label, {x, y}) ? pixel == background || red_ink(pixel, background)
                                              : pixel == background;
      if (!ok) {
        std::ostringstream where;
        where << "unexpected pixel at (" << x << ", " << y << ")";
        return where.str();
      }
      pure_red += pixel == kPureRed ? 1 : 0;
    }
  }
  // A label with no text drawn passes every pixel test above, so only this count shows that the
  // text is there.
  if (pure_red < kMinPureRed) {
    std::ostringstream count;
    count << "only " << pure_red << " pure red pixels";
    return count.str();
  }
  return {};
}

std::string view_difference(const RgbaImage& client_shot, const Form& model) {
  const PixelSize client = model.client_size();
  // The size is compared first, because the background sample and the crop below both use
  // positions that hold only for a picture of the model's size.
  if (client_shot.width != client.width || client_shot.height != client.height) {
    std::ostringstream size;
    size << "a client area of " << client_shot.width << "x" << client_shot.height << ", expected "
         << client.width << "x" << client.height;
    return size.str();
  }
  // Taken from the screenshot itself, so no fixed colour is demanded, only that the surface has
  // the same background as that corner.
  const Rgb background = background_of(client_shot);
  const RgbaImage surface = crop(client_shot, 0, 0, surface_width(model), client.height);
  if (model.element("Label1").visible()) {
    return check_info_view(surface, model, background);
  }
  return first_difference(surface, chart_view(model, background));
}

// The session is kept by reference and must outlive this object. The model is laid out at the same
// dpi as the window, or its rectangles would not match the screenshots.
Form1Screen::Form1Screen(const XSession& session, int dpi)
    : session_(session), model_(build_form(form1_project(), dpi)) {}

std::string Form1Screen::wait_for_start(std::chrono::milliseconds timeout) {
  const std::optional<Window> found = find_window_by_title(session_.display(), "Tolvenar", timeout);
  if (!found) {
    return "no window titled Tolvenar";
  }
  window_ = *found;
  const std::string problem = wait_for_view(timeout);
  return problem.empty() ? "" : "the start view never showed: " + problem;
}

// The centre is read before the model steps, since a handler may change the layout that the click
// was aimed at.
std::string Form1Screen::click(std::string_view element, int count) {
  const PixelPoint centre = centre_of(element);
  click_at(session_, window_, centre.x, centre.y, count);
  return step(element, count);
}

std::string Form1Screen::step(std::string_view element, int count) {
  const Project& project = form1_project();
  // The dispatch passes over a click nothing is bound to; here that is the test's mistake.
  if (std::ranges::none_of(project.bindings,
                           [&](const EventBinding& b) { return b.element == element; })) {
    return "no handler is bound to " + std::string(element);
  }
  ScreenModelHost host;
  // A failure ends the loop early, so later clicks are not given to a model that has already gone
  // wrong.
  for (int i = 0; i < count && host.failure.empty(); ++i) {
    dispatch_event(project, *model_, element, Event::click, host);
  }
  return host.failure;
}

std::string Form1Screen::wait_for_view(std::chrono::milliseconds timeout) const {
  // Each look overwrites this, so a timeout reports the last difference seen; the first text stays
  // only if no screenshot was ever examined.
  std::string problem = "never looked";
  const bool shown = wait_for_screenshot(
                         session_.display(), window_,
                         [&](const RgbaImage& shot) {
                           problem = difference(shot);
                           return problem.empty();
                         },
                         timeout)
                         .accepted;
  return shown ? "" : problem;
}

std::string Form1Screen::difference(const RgbaImage& client_shot) const {
  return view_difference(client_shot, *model_);
}

PixelPoint Form1Screen::centre_of(std::string_view element) const {
  const PixelRect r = model_->pixel_rect(model_->element(element));
  return {r.x + r.width / 2, r.y + r.height / 2};
}

RgbaImage Form1Screen::surface() const {
  return crop(screenshot(session_.display(), window_), 0, 0, surface_width(*model_),
              model_->client_size().height);
}

}  // namespace tolvenar::testing
