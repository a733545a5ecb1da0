// Form1 on the screen beside a model Form1 built from the same description, as the program
// builds its own: every click-then-check test drives the window through this and compares
// its screenshots with what the model shows, so that each has the same, strongest oracle.
#pragma once

#include "runtime/form.h"
#include "wait.h"
#include "x_session.h"
#include "x_types.h"

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

namespace tolvenar::testing {

inline Rgb rgb_at(const RgbaImage& image, int x, int y) { return image.rgb(x, y); }

constexpr Rgb kFrameColour{0, 0, 0};
constexpr Rgb kPureRed{255, 0, 0};

// The part of the client area left of the button column: everything the run time draws
// itself. The buttons are the toolkit's; their look is not ours to pin.
int surface_width(const Form& model);

// Right of the buttons and below them: bare background in every view.
Rgb background_of(const RgbaImage& client_shot);

// What the surface must show in the chart view: bare background, the black frame and the
// chart one pixel inside it, all clipped to the window.
RgbaImage chart_view(const Form& model, Rgb background);

// Red glyphs drawn over the background: pure red, or a blend of red and the background.
bool red_ink(Rgb pixel, Rgb background);

// The info view: nothing but background outside the label's rectangle, only red ink on
// background inside it, and a good deal of pure red. Empty when it holds.
std::string check_info_view(const RgbaImage& surface, const Form& model, Rgb background);

// Empty when a screenshot of the client area shows the view `model` is in, else where it
// does not. A window that is gone or not viewable gives no picture of the client's size.
std::string view_difference(const RgbaImage& client_shot, const Form& model);

class Form1Screen {
 public:
  // The window of a program started on `session` at `dpi`, once found.
  Form1Screen(const XSession& session, int dpi);

  // Finds the window titled Tolvenar within `timeout` and waits as long again until it shows
  // the model's (start) view: a cold start under Wine on a loaded machine can map its window
  // and paint it seconds apart. Empty when it did, else what went wrong.
  std::string wait_for_start(std::chrono::milliseconds timeout = kStartTimeout);
  // Takes `window` as the program's, for a test that found it another way.
  void attach(Window window) { window_ = window; }

  // Clicks the centre of `element` `count` times, as a person does, and gives the model the
  // same clicks; what step says of them.
  [[nodiscard]] std::string click(std::string_view element, int count = 1);
  // Gives the model alone a click on `element`: what a key or a screen reader's action did
  // on the screen. Empty, or the handler's failure on the model (the test's mistake).
  [[nodiscard]] std::string step(std::string_view element, int count = 1);
  // Waits until the window shows what the model shows now; empty when it did.
  [[nodiscard]] std::string wait_for_view(std::chrono::milliseconds timeout = kActionTimeout) const;
  // Whether a screenshot shows the model's view now, and where it does not.
  std::string difference(const RgbaImage& client_shot) const;

  // The element's centre in client pixels, at the model's layout now.
  PixelPoint centre_of(std::string_view element) const;
  // The surface part of the window's client area now.
  RgbaImage surface() const;

  Form& model() { return *model_; }
  const Form& model() const { return *model_; }
  Window window() const { return window_; }

 private:
  const XSession& session_;
  std::unique_ptr<Form> model_;
  Window window_ = 0;
};

}  // namespace tolvenar::testing
