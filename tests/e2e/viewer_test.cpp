// The program as a person uses it: on a private X server under openbox, driven by real
// clicks and keys, checked by screenshots against the decoded chart. A model Form1, built
// from the same description and fed the same events through the project's own bindings,
// says where everything must be.
#include <gtest/gtest.h>

#include "builtin.h"
#include "decoders.h"
#include "form1_measures.h"
#include "form1_project.h"
#include "form1_screen.h"
#include "input.h"
#include "launcher.h"
#include "model_host.h"
#include "runtime/runtime.h"
#include "runtime/surface_layout.h"
#include "runtime/window_place.h"
#include "settings_manager.h"
#include "wait.h"
#include "wine_launcher.h"
#include "x_session.h"
#include "x_window.h"

// After gtest: Xlib's macros would break its headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

namespace tolvenar::testing {
namespace {

// One server per resolution, kept for the whole binary: each test starts its own program.
XSession& session_at(int dpi) {
  static std::map<int, std::unique_ptr<XSession>> sessions;
  auto& session = sessions[dpi];
  if (!session) {
    session = std::make_unique<XSession>(dpi);
  }
  return *session;
}

class ViewerTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    dpi_ = GetParam();
    session_ = &session_at(dpi_);
    screen_.emplace(*session_, dpi_);
    start_program();
  }

  void TearDown() override {
    if (HasFailure() && display() != nullptr && window_ != 0) {
      const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
      // Beside the test binary in the build tree, for a person to look at.
      std::string file = name;
      std::replace(file.begin(), file.end(), '/', '-');
      file.insert(0, TOLVENAR_E2E_ARTIFACTS "/failure-");
      file.append(".ppm");
      save_ppm(screenshot(display(), window_), file);
    }
    end_program();
  }

  void start_program() {
    program_.emplace(launcher().start(*session_, dpi_));
    const std::string started = screen_->wait_for_start();
    window_ = screen_->window();
    ASSERT_EQ(started, "") << "start-up view; stderr: " << program_->stderr_text();
    // The focus is the last step of the start, which under Wine on a busy machine can take
    // seconds after the first frame: it gets the start's time.
    ASSERT_TRUE(wait_until(kStartTimeout, [&] {
      return is_inside(display(), input_focus(display()), window_);
    })) << "the window never got the keyboard focus";
  }

  void end_program() {
    program_.reset();
    // The next program's window must not be mistaken for this one's.
    wait_until(kActionTimeout, [&] {
      return !find_window_by_title(display(), "Tolvenar", std::chrono::milliseconds(0));
    });
    window_ = 0;
  }

  Display* display() const { return session_->display(); }

  Rgb background() const { return background_of(screenshot(display(), window_)); }

  Form& model() { return screen_->model(); }
  PixelSize client() const { return screen_->model().client_size(); }

  RgbaImage surface() const { return screen_->surface(); }

  // Clicks the element on the screen and gives the model the same clicks, through the
  // bindings the program itself runs.
  void click(const char* name, int count = 1) { EXPECT_EQ(screen_->click(name, count), ""); }

  // What a click on `name` does to the model; for keys that press a button.
  void model_click(const char* name) { EXPECT_EQ(screen_->step(name), ""); }

  // Waits until the surface shows what the model shows now.
  void expect_model_view(const char* when) { EXPECT_EQ(screen_->wait_for_view(), "") << when; }

  // The program's next start on the server of `dpi`, with a model made at it.
  void move_to_session(int dpi) {
    end_program();
    dpi_ = dpi;
    session_ = &session_at(dpi);
    screen_.emplace(*session_, dpi);
  }

  int dpi_ = 0;
  XSession* session_ = nullptr;
  ModelHost model_host_;
  std::optional<Form1Screen> screen_;
  std::optional<Program> program_;
  Window window_ = 0;
};

INSTANTIATE_TEST_SUITE_P(AtDpi, ViewerTest, ::testing::Values(96, 120, 144),
                         [](const ::testing::TestParamInfo<int>& param_info) {
                           return std::to_string(param_info.param);
                         });

TEST_P(ViewerTest, StartsCentredWithTheChartAtItsFrame) {
  // The values a person measures on the screen, at the resolutions tested.
  const Form1Measures& layout = form1_measures(GetParam());
  const WindowSize size = client_size(display(), window_);
  EXPECT_EQ(size.width, layout.client.width);
  EXPECT_EQ(size.height, layout.client.height);
  EXPECT_EQ(model().pixel_rect(model().element("Image1")), layout.frame);
  EXPECT_EQ(model().pixel_rect(model().element("Label1")), layout.credits);
  EXPECT_EQ(model().pixel_rect(model().element("Command1")), layout.up);
  EXPECT_EQ(model().pixel_rect(model().element("Command3")), layout.nfo);
  EXPECT_EQ(model().pixel_rect(model().element("Command2")), layout.down);
  // The frame runs past the bottom edge: only its upper part is in view.
  EXPECT_GT(layout.frame.y + layout.frame.height, size.height);

  // Centred with the window manager's frame counted (to a pixel of rounding).
  std::optional<FramePlace> outer;
  ASSERT_TRUE(wait_until(kActionTimeout, [&] {
    outer = frame_place(display(), window_, session_->screen_width(), session_->screen_height());
    return outer.has_value();
  }));
  EXPECT_LE(std::abs(outer->from_centre_x), 1) << outer->left;
  EXPECT_LE(std::abs(outer->from_centre_y), 1) << outer->top;

  EXPECT_EQ(wm_name(display(), window_), "Tolvenar");
  EXPECT_EQ(net_wm_name(display(), window_), "Tolvenar");
  const std::vector<std::string> state = atom_list_property(display(), window_, "_NET_WM_STATE");
  EXPECT_TRUE(state.empty()) << "not in the normal state: " << state.front();

  // Each button stands on its rectangle: its outermost pixels are drawn, the pixels just
  // outside it are bare background.
  const RgbaImage shot = screenshot(display(), window_);
  const Rgb bg = background();
  for (const Element* button : model().focus_chain()) {
    const PixelRect r = model().pixel_rect(*button);
    int drawn_edge = 0;
    for (int y = r.y; y < r.y + r.height; ++y) {
      EXPECT_EQ(rgb_at(shot, r.x - 1, y), bg) << button->name() << " left of x " << r.x;
      EXPECT_EQ(rgb_at(shot, r.x + r.width, y), bg) << button->name() << " right";
      drawn_edge += rgb_at(shot, r.x, y) != bg ? 1 : 0;
      drawn_edge += rgb_at(shot, r.x + r.width - 1, y) != bg ? 1 : 0;
    }
    for (int x = r.x; x < r.x + r.width; ++x) {
      EXPECT_EQ(rgb_at(shot, x, r.y - 1), bg) << button->name() << " above";
      EXPECT_EQ(rgb_at(shot, x, r.y + r.height), bg) << button->name() << " below";
    }
    EXPECT_GT(drawn_edge, r.height) << button->name() << " has no edge on its rectangle";
  }
}

TEST_P(ViewerTest, DownAndUpMoveTheChartByOneStep) {
  const RgbaImage start = surface();
  click("Command2");
  expect_model_view("after DOWN");
  click("Command1");
  expect_model_view("after DOWN, UP");
  EXPECT_TRUE(same_pixels(surface(), start));

  click("Command1");
  expect_model_view("after UP");
  click("Command2");
  expect_model_view("after UP, DOWN");
  EXPECT_TRUE(same_pixels(surface(), start));
}

TEST_P(ViewerTest, EnoughUpsLeaveBareBackgroundAndAsManyDownsComeBack) {
  const RgbaImage start = surface();
  // As many UPs as take the frame above the window, counted on a model of their own.
  const std::unique_ptr<Form> counter = build_form(form1_project(), GetParam());
  int ups = 0;
  while (counter->pixel_rect(counter->element("Image1")).y +
             counter->pixel_rect(counter->element("Image1")).height >
         0) {
    dispatch_event(form1_project(), *counter, "Command1", Event::click, model_host_);
    ++ups;
  }
  click("Command1", ups);
  expect_model_view("chart gone above the window");
  const RgbaImage bare = surface();
  const Rgb bg = background();
  for (int y = 0; y < bare.height; y += 7) {
    for (int x = 0; x < bare.width; x += 7) {
      ASSERT_EQ(rgb_at(bare, x, y), bg) << "at (" << x << ", " << y << ")";
    }
  }

  click("Command2", ups);
  expect_model_view("as many DOWNs");
  EXPECT_TRUE(same_pixels(surface(), start));
}

bool same_region(const RgbaImage& a, const RgbaImage& b, const PixelRect& region);

TEST_P(ViewerTest, NfoSwapsToTheInfoTextAndBack) {
  const RgbaImage start = surface();
  click("Command3");
  expect_model_view("after NFO");

  // UP in the info view changes nothing visible: held down, UP shows itself held; let go,
  // it is drawn at rest again once its click was handled, and the surface is as it was.
  const RgbaImage info = surface();
  const PixelRect up = model().pixel_rect(model().element("Command1"));
  const RootPoint origin = client_origin(display(), window_);
  fake_motion(*session_, {origin.x + up.x + up.width / 2, origin.y + up.y + up.height / 2});
  const RgbaImage at_rest = screenshot(display(), window_);
  fake_button(*session_, true);
  const ScreenshotWait held = wait_for_screenshot(
      display(), window_, [&](const RgbaImage& s) { return !same_region(s, at_rest, up); },
      kActionTimeout);
  EXPECT_TRUE(held.accepted) << "UP never showed itself held";
  fake_button(*session_, false);
  model_click("Command1");
  EXPECT_TRUE(wait_for_screenshot(
                  display(), window_,
                  [&](const RgbaImage& s) { return !same_region(s, held.image, up); },
                  kActionTimeout)
                  .accepted)
      << "UP never came back up";
  EXPECT_TRUE(same_pixels(surface(), info)) << "UP in the info view changed what shows";
  click("Command3");
  // ...and shows once the chart is back.
  expect_model_view("after NFO, UP, NFO");

  click("Command2");
  expect_model_view("back at the start");
  EXPECT_TRUE(same_pixels(surface(), start));
  click("Command3");
  expect_model_view("info view again");
  EXPECT_TRUE(same_pixels(surface(), info));
}

// The info text stands in the same lines on every platform: eight lines (the credit takes
// two, an empty line between paragraphs) whose pitch is the font's ascent + descent, which
// a face with the described face's metrics gives alike on Linux and under Wine. Each
// line's ink starts within a pixel or two of the same row, and the last line ends inside
// the label.
TEST_P(ViewerTest, InfoTextStandsInTheSameLinesOnEveryPlatform) {
  // The label's font as both platforms report it, and the row of a line's topmost ink
  // below the line's top.
  struct Lines {
    int dpi = 0;
    int ascent = 0;
    int descent = 0;
    int ink_top = 0;
  };
  const Lines table[] = {{96, 17, 4, 4}, {120, 21, 5, 4}, {144, 25, 6, 5}};
  const auto found = std::find_if(std::begin(table), std::end(table),
                                  [](const Lines& l) { return l.dpi == GetParam(); });
  ASSERT_NE(found, std::end(table)) << "no lines measured at " << GetParam() << " dpi";
  const Lines& lines = *found;
  const int pitch = lines.ascent + lines.descent;
  // Which lines have ink, and which reach down to the descent ("p", "g", "@"); the title
  // ends on its baseline.
  constexpr std::array kInked{true, false, true, true, false, true, false, true};
  constexpr std::array kDescends{false, false, true, true, false, true, false, true};
  constexpr int kInkTolerance = 2;  // each platform within 2 px: within 4 px of each other

  click("Command3");
  expect_model_view("info view");
  const RgbaImage shot = surface();
  const Rgb bg = background();
  const PixelRect label = model().pixel_rect(model().element("Label1"));
  const int line_count = static_cast<int>(kInked.size());
  ASSERT_LE(line_count * pitch, label.height) << "the last line would be cut";
  std::vector<int> top(kInked.size(), -1);
  std::vector<int> bottom(kInked.size(), -1);
  for (int y = label.y; y < label.y + label.height; ++y) {
    bool ink = false;
    for (int x = label.x; x < label.x + label.width && !ink; ++x) {
      const Rgb pixel = rgb_at(shot, x, y);
      ink = pixel != bg && red_ink(pixel, bg);
    }
    if (!ink) {
      continue;
    }
    const int line = (y - label.y) / pitch;
    ASSERT_LT(line, line_count) << "ink at row " << y << " below the last line";
    if (top[line] < 0) {
      top[line] = y;
    }
    bottom[line] = y;
  }
  for (int line = 0; line < line_count; ++line) {
    SCOPED_TRACE("line " + std::to_string(line));
    EXPECT_EQ(top[line] >= 0, kInked[line]);
    if (top[line] >= 0) {
      const int line_top = label.y + line * pitch;
      const int ink_bottom = kDescends[line] ? pitch - 1 : lines.ascent - 1;
      EXPECT_LE(std::abs(top[line] - line_top - lines.ink_top), kInkTolerance) << top[line];
      EXPECT_LE(std::abs(bottom[line] - line_top - ink_bottom), kInkTolerance) << bottom[line];
    }
  }
}

TEST_P(ViewerTest, KeyboardFollowsTheFocusOrder) {
  // The focus starts on UP.
  press_keys(*session_, {"space"});
  model_click("Command1");
  expect_model_view("Space at start");
  press_keys(*session_, {"Tab", "space"});
  model_click("Command2");
  expect_model_view("Tab, Space");
  press_keys(*session_, {"Tab", "space"});
  model_click("Command3");
  expect_model_view("Tab, Space again");
  // Tab comes round to UP, whose step shows after Shift-Tab and Return on NFO.
  press_keys(*session_, {"Tab", "space"});
  model_click("Command1");
  press_keys(*session_, {"shift+Tab", "Return"});
  model_click("Command3");
  expect_model_view("Tab, Space, Shift-Tab, Return");
}

// Inside a button, two pixels in from its edge: past its bevel, and on Windows past the
// frame a default button adds and the bevel it keeps inside it, so that what changes there
// as the focus comes and goes is the ring alone.
constexpr int kButtonInsidePixels = 2;

PixelRect inside_of(const PixelRect& button) {
  const int in = kButtonInsidePixels;
  return {button.x + in, button.y + in, button.width - 2 * in, button.height - 2 * in};
}

// The colour most of the region shows: the button's face.
Rgb face_colour(const RgbaImage& shot, const PixelRect& region) {
  std::map<std::array<std::uint8_t, 3>, int> counts;
  for (int y = region.y; y < region.y + region.height; ++y) {
    for (int x = region.x; x < region.x + region.width; ++x) {
      const Rgb c = rgb_at(shot, x, y);
      ++counts[{c.r, c.g, c.b}];
    }
  }
  const auto most =
      std::max_element(counts.begin(), counts.end(),
                       [](const auto& a, const auto& b) { return a.second < b.second; });
  return {most->first[0], most->first[1], most->first[2]};
}

bool same_region(const RgbaImage& a, const RgbaImage& b, const PixelRect& region) {
  return same_pixels(crop(a, region.x, region.y, region.width, region.height),
                     crop(b, region.x, region.y, region.width, region.height));
}

// The focus ring inside a button: the pixels that change there as the focus comes, a dotted
// line's dots (and on a platform whose bevel moves with the focus, the bevel's too).
class RingPixels {
 public:
  RingPixels(const RgbaImage& focused, const RgbaImage& unfocused, const PixelRect& button)
      : region_(inside_of(button)),
        changed_(static_cast<std::size_t>(region_.width) *
                 static_cast<std::size_t>(region_.height)) {
    for (int y = region_.y; y < region_.y + region_.height; ++y) {
      for (int x = region_.x; x < region_.x + region_.width; ++x) {
        if (rgb_at(focused, x, y) != rgb_at(unfocused, x, y)) {
          changed_[index(x, y)] = true;
          found_ = true;
        }
      }
    }
  }

  bool found() const { return found_; }
  bool on(int x, int y) const { return contains(region_, {x, y}) && changed_[index(x, y)]; }
  // On the ring or beside it, across or corner to corner: a dotted line's gaps count as line.
  bool within_a_pixel(int x, int y) const {
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        if (on(x + dx, y + dy)) {
          return true;
        }
      }
    }
    return false;
  }

 private:
  std::size_t index(int x, int y) const {
    return static_cast<std::size_t>(y - region_.y) * static_cast<std::size_t>(region_.width) +
           static_cast<std::size_t>(x - region_.x);
  }

  PixelRect region_;
  std::vector<bool> changed_;
  bool found_ = false;
};

// A pixel's relative luminance, from its sRGB values, as contrast ratios are reckoned.
double relative_luminance(Rgb c) {
  auto linear = [](std::uint8_t value) {
    const double v = value / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

// How light a pixel looks, in the levels of one 8-bit channel.
double lightness_levels(Rgb c) { return 255.0 * relative_luminance(c); }

// Ink: a pixel this many levels darker than the face, or more.
constexpr double kInkLevels = 40.0;

// A caption as a person reads it off a screenshot of its button: its letters one under
// another, each the rows of ink between two empty ones, and how far the ink stands from the
// focus ring.
struct CaptionReading {
  std::vector<int> letter_heights;
  std::vector<double> letter_contrasts;  // of each letter's darkest fifth against the face
  std::string too_near_the_ring;         // the first ink pixel within a pixel of it, if any

  std::string describe() const {
    std::ostringstream text;
    text << "letters";
    for (const int height : letter_heights) {
      text << " " << height;
    }
    text << " px tall, contrast";
    text.precision(3);
    for (const double contrast : letter_contrasts) {
      text << " " << contrast;
    }
    return text.str();
  }
};

// The caption inside `button` on `shot`, the ring's own pixels left out where `ring_shown`:
// there its dots are the ring's.
CaptionReading read_caption(const RgbaImage& shot, const PixelRect& button, const RingPixels& ring,
                            bool ring_shown) {
  const PixelRect region = inside_of(button);
  const Rgb face = face_colour(shot, region);
  const double face_levels = lightness_levels(face);
  CaptionReading reading;
  std::vector<double> letter;  // the luminances of the ink of the letter being read
  int letter_top = -1;
  auto end_letter = [&](int y) {
    if (letter_top < 0) {
      return;
    }
    reading.letter_heights.push_back(y - letter_top);
    std::sort(letter.begin(), letter.end());
    const std::size_t fifth = std::max<std::size_t>(1, letter.size() / 5);
    double sum = 0.0;
    for (std::size_t i = 0; i < fifth; ++i) {
      sum += letter[i];
    }
    const double ink = sum / static_cast<double>(fifth);
    reading.letter_contrasts.push_back((relative_luminance(face) + 0.05) / (ink + 0.05));
    letter.clear();
    letter_top = -1;
  };
  for (int y = region.y; y < region.y + region.height; ++y) {
    bool row_inked = false;
    for (int x = region.x; x < region.x + region.width; ++x) {
      const Rgb colour = rgb_at(shot, x, y);
      if ((ring_shown && ring.on(x, y)) || face_levels - lightness_levels(colour) < kInkLevels) {
        continue;
      }
      row_inked = true;
      letter.push_back(relative_luminance(colour));
      if (reading.too_near_the_ring.empty() && ring.within_a_pixel(x, y)) {
        std::ostringstream where;
        where << "ink at (" << x << ", " << y << ") within a pixel of the ring";
        reading.too_near_the_ring = where.str();
      }
    }
    if (row_inked && letter_top < 0) {
      letter_top = y;
    } else if (!row_inked) {
      end_letter(y);
    }
  }
  end_letter(region.y + region.height);
  return reading;
}

// The smallest a caption's letter may be at `dpi`: six pixels at 96, growing with the dpi.
int smallest_letter_pixels(int dpi) { return 6 * dpi / 96; }

// The contrast small text needs against its background to be read.
constexpr double kSmallTextContrast = 4.5;

// Each button's caption read at rest, with the focus and held down, as a click holds it:
// every letter as tall as the dpi asks, dark enough against the face, and clear of the focus
// ring by a pixel, since a letter that reaches the ring merges with its dots. Tab round the
// buttons: each one's ring is what its focus adds, its caption at rest what it shows when
// the focus has moved on; then each held down, with its ring where it was.
TEST_P(ViewerTest, EveryCaptionReadsClearOfTheFocusRingAtRestFocusedAndHeld) {
  const std::vector<const Element*>& chain = model().focus_chain();
  const std::size_t count = chain.size();
  ASSERT_GE(count, 2U) << "a ring is told from the button at rest beside another's";
  std::vector<PixelRect> regions;
  for (const Element* button : chain) {
    regions.push_back(inside_of(model().pixel_rect(*button)));
  }
  // With the focus on button `i` after a Tab from the one before: both buttons redrawn (each
  // region other than in `before`) and the screen settled.
  const auto after_tab = [&](const RgbaImage& before, std::size_t i, bool left_known) {
    press_keys(*session_, {"Tab"});
    const std::size_t previous = (i + chain.size() - 1) % chain.size();
    const ScreenshotWait shot = wait_for_settled_screenshot(
        display(), window_,
        [&](const RgbaImage& s) {
          return !same_region(s, before, regions[i]) &&
                 (!left_known || !same_region(s, before, regions[previous]));
        },
        kActionTimeout);
    EXPECT_TRUE(shot.accepted) << "the focus did not show on " << chain[i]->name();
    return shot.image;
  };
  // The start's ring may wait for the first key, so the rings are those the Tabs bring: one
  // round of the chain from the first button, `on[i]` with the focus on button `i`.
  std::vector<RgbaImage> on(count);
  RgbaImage before_tab = screenshot(display(), window_);
  for (std::size_t tab = 1; tab <= count; ++tab) {
    const std::size_t i = tab % count;
    on[i] = after_tab(before_tab, i, tab > 1);
    before_tab = on[i];
  }
  struct Case {
    std::size_t button = 0;
    const char* state = "";
    RgbaImage shot;
    bool ring_shown = false;
  };
  std::vector<Case> cases;
  std::vector<RingPixels> rings;
  for (std::size_t i = 0; i < count; ++i) {
    // At rest: the focus on the next button.
    const RgbaImage& at_rest = on[(i + 1) % count];
    rings.emplace_back(on[i], at_rest, model().pixel_rect(*chain[i]));
    ASSERT_TRUE(rings.back().found()) << "no focus ring on " << chain[i]->name();
    cases.push_back({i, "at rest", at_rest, false});
    cases.push_back({i, "focused", on[i], true});
  }
  // Held down, a button may move its caption; the ring stays where it was.
  for (std::size_t i = 0; i < chain.size(); ++i) {
    const PixelRect button = model().pixel_rect(*chain[i]);
    const RootPoint origin = client_origin(display(), window_);
    fake_motion(*session_,
                {origin.x + button.x + button.width / 2, origin.y + button.y + button.height / 2});
    const RgbaImage before = screenshot(display(), window_);
    fake_button(*session_, true);
    const ScreenshotWait held = wait_for_settled_screenshot(
        display(), window_, [&](const RgbaImage& s) { return !same_region(s, before, button); },
        kActionTimeout);
    EXPECT_TRUE(held.accepted) << chain[i]->name() << " never showed itself held";
    cases.push_back({i, "held", held.image, true});
    fake_button(*session_, false);
    model_click(std::string(chain[i]->name()).c_str());
  }
  expect_model_view("each button clicked once");

  for (const Case& c : cases) {
    const Element& button = *chain[c.button];
    const std::string where = std::string(button.name()) + " (" +
                              std::string(button.record().caption) + ") " + c.state + ", " +
                              std::to_string(dpi_) + " dpi";
    const CaptionReading reading =
        read_caption(c.shot, model().pixel_rect(button), rings[c.button], c.ring_shown);
    ::testing::Test::RecordProperty(where, reading.describe());
    EXPECT_EQ(reading.too_near_the_ring, "") << where;
    ASSERT_EQ(reading.letter_heights.size(), button.record().caption.size())
        << where << ": the letters do not stand apart; " << reading.describe();
    EXPECT_GE(*std::min_element(reading.letter_heights.begin(), reading.letter_heights.end()),
              smallest_letter_pixels(dpi_))
        << where << ": " << reading.describe();
    EXPECT_GE(*std::min_element(reading.letter_contrasts.begin(), reading.letter_contrasts.end()),
              kSmallTextContrast)
        << where << ": " << reading.describe();
  }
}

TEST_P(ViewerTest, EscapeAndClicksBesideTheButtonsDoNothing) {
  const PixelRect frame = model().pixel_rect(model().element("Image1"));
  const PixelRect label = model().pixel_rect(model().element("Label1"));
  press_keys(*session_, {"Escape"});
  click_at(*session_, window_, frame.x + 100, frame.y + 100);    // the chart
  click_at(*session_, window_, 2, 2);                            // the background
  click_at(*session_, window_, surface_width(model()) - 3, 50);  // between chart and buttons
  click("Command3");
  expect_model_view("info view");
  click_at(*session_, window_, label.x + label.width / 2, label.y + 20);  // the text
  press_keys(*session_, {"Escape"});
  click("Command3");
  // A DOWN from here must give exactly what a DOWN from the start gives.
  click("Command2");
  expect_model_view("after the clicks that do nothing, DOWN");
  EXPECT_TRUE(program_->running());
}

// A person who presses a button and slides off it before letting go has not clicked it; one
// who slides back onto it and lets go there has. Both hold where the program reads the last
// move and the release together (it was busy when they came).
TEST_P(ViewerTest, APressIsAClickWhereItIsLetGoOf) {
  if (!native_launcher()) {
    GTEST_SKIP() << "the program is held still through its own process, the Linux one";
  }
  struct Case {
    const char* what;
    bool back_on;  // slid off, seen to be off, then back on before the release
  };
  for (const Case& c : {Case{"slid off", false}, Case{"slid off and back on", true}}) {
    for (const char* name : {"Command1", "Command2", "Command3"}) {
      const PixelRect button = model().pixel_rect(model().element(name));
      const RootPoint origin = client_origin(display(), window_);
      const RootPoint on{origin.x + button.x + button.width / 2,
                         origin.y + button.y + button.height / 2};
      const RootPoint off{origin.x + 2, origin.y + 2};  // the bare background
      fake_motion(*session_, on);
      const RgbaImage at_rest = screenshot(display(), window_);
      fake_button(*session_, true);
      const ScreenshotWait held = wait_for_screenshot(
          display(), window_, [&](const RgbaImage& s) { return !same_region(s, at_rest, button); },
          kActionTimeout);
      ASSERT_TRUE(held.accepted) << name << " never showed itself held";
      if (c.back_on) {
        fake_motion(*session_, off);
        ASSERT_TRUE(wait_for_screenshot(
                        display(), window_,
                        [&](const RgbaImage& s) { return !same_region(s, held.image, button); },
                        kActionTimeout)
                        .accepted)
            << name << " still showed itself held with the pointer off it";
      }
      ASSERT_EQ(kill(program_->pid(), SIGSTOP), 0);
      fake_motion(*session_, c.back_on ? on : off);
      fake_button(*session_, false);
      ASSERT_EQ(kill(program_->pid(), SIGCONT), 0);
      if (c.back_on) {
        model_click(name);
      }
      // What the program does next shows whether it took the release for a click.
      click("Command2");
      expect_model_view(
          (std::string(name) + " pressed, " + c.what + ", released, then DOWN").c_str());
    }
  }
}

TEST_P(ViewerTest, MinimiseAndRestoreKeepPositionAndView) {
  click("Command2");
  expect_model_view("after DOWN");
  click("Command3");
  expect_model_view("info view");
  minimise(*session_, window_);
  restore(*session_, window_);
  expect_model_view("restored info view");
  click("Command3");
  expect_model_view("chart where DOWN left it");
}

TEST_P(ViewerTest, WindowManagerGetsFixedSizeAndAllThreeIcons) {
  const std::optional<SizeHints> hints = normal_hints(display(), window_);
  ASSERT_TRUE(hints);
  EXPECT_TRUE(hints->has_min && hints->has_max);
  EXPECT_EQ(hints->min_width, client().width);
  EXPECT_EQ(hints->max_width, client().width);
  EXPECT_EQ(hints->min_height, client().height);
  EXPECT_EQ(hints->max_height, client().height);

  // openbox turns fixed hints into actions: move, minimise and close stay.
  const std::vector<std::string> actions =
      atom_list_property(display(), window_, "_NET_WM_ALLOWED_ACTIONS");
  auto allowed = [&](const char* action) {
    return std::find(actions.begin(), actions.end(), action) != actions.end();
  };
  EXPECT_FALSE(allowed("_NET_WM_ACTION_RESIZE"));
  EXPECT_FALSE(allowed("_NET_WM_ACTION_MAXIMIZE_HORZ"));
  EXPECT_FALSE(allowed("_NET_WM_ACTION_MAXIMIZE_VERT"));
  EXPECT_TRUE(allowed("_NET_WM_ACTION_MINIMIZE"));
  EXPECT_TRUE(allowed("_NET_WM_ACTION_CLOSE"));
  EXPECT_TRUE(allowed("_NET_WM_ACTION_MOVE"));

  const Result<std::vector<RgbaImage>> decoded = decode_ico(builtin::program_icon_ico());
  ASSERT_TRUE(decoded) << decoded.error();
  std::vector<RgbaImage> icons = net_wm_icon(display(), window_);
  ASSERT_EQ(icons.size(), 3U);
  std::sort(icons.begin(), icons.end(),
            [](const RgbaImage& a, const RgbaImage& b) { return a.width < b.width; });
  for (std::size_t i = 0; i < 3; ++i) {
    const RgbaImage& icon = icons[i];
    const RgbaImage& source = decoded.value()[i];
    ASSERT_EQ(icon.width, source.width);
    ASSERT_EQ(icon.height, source.height);
    EXPECT_EQ(icon.width, (std::array{16, 32, 48}[i]));
    // Transparent pixels may carry any colour; the rest must be the icon's.
    for (int y = 0; y < icon.height; ++y) {
      for (int x = 0; x < icon.width; ++x) {
        const std::uint8_t* got = icon.pixel(x, y);
        const std::uint8_t* want = source.pixel(x, y);
        ASSERT_EQ(got[3], want[3]) << icon.width << " px icon at (" << x << ", " << y << ")";
        if (want[3] != 0) {
          ASSERT_EQ(std::memcmp(got, want, 3), 0)
              << icon.width << " px icon at (" << x << ", " << y << ")";
        }
      }
    }
  }
}

// A plain build ends at once; a sanitizer build first runs its leak check, which takes a
// while on a loaded machine.
#ifdef TOLVENAR_PROGRAM_SANITIZED
constexpr auto kCloseTimeout = std::chrono::milliseconds(8000);
#else
constexpr auto kCloseTimeout = std::chrono::milliseconds(2000);
#endif

TEST_P(ViewerTest, ClosingThroughTheWindowManagerEndsWithStatusZero) {
  // The close box and the window menu send what _NET_CLOSE_WINDOW sends; Alt+F4 is openbox's
  // close key.
  const std::pair<const char*, std::function<void()>> ways[] = {
      {"_NET_CLOSE_WINDOW", [&] { request_close(display(), window_); }},
      // Now and then (120 and 144 dpi, a busy machine) openbox lets the first close key that
      // reaches a window it has just mapped go by, though the window is its active one and it
      // has answered every request before; the same key a moment later closes it, and the
      // close box never misses. A person presses it again, and so does the test.
      {"Alt+F4",
       [&] {
         press_keys(*session_, {"alt+F4"});
         if (!program_->wait_exit(std::chrono::milliseconds(1000))) {
           press_keys(*session_, {"alt+F4"});
         }
       }},
  };
  for (const auto& [way, close] : ways) {
    close();
    const std::optional<ExitStatus> status = program_->wait_exit(kCloseTimeout);
    ASSERT_TRUE(status) << "still running after the window was closed by " << way
                        << "; stderr: " << program_->stderr_text();
    EXPECT_TRUE(status->success()) << status->describe();
    end_program();
    start_program();
  }
}

TEST_P(ViewerTest, XftDpiResourceWinsOverTheScreenSize) {
  if (!native_launcher()) {
    GTEST_SKIP() << "the Xft resource is read by the Linux program only";
  }
  end_program();
  // Claim the other tested resolution through the desktop's font resource.
  const int claimed = GetParam() == 96 ? 120 : 96;
  std::ostringstream line;
  line << "Xft.dpi:\t" << claimed << "\n";
  const std::string resources = line.str();
  XChangeProperty(display(), session_->root(), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(resources.data()),
                  static_cast<int>(resources.size()));
  XSync(display(), False);
  // The server is shared with the tests that follow: the resource goes whatever happens.
  const std::unique_ptr<XSession, void (*)(XSession*)> restore(session_, [](XSession* s) {
    XDeleteProperty(s->display(), s->root(), XA_RESOURCE_MANAGER);
    XSync(s->display(), False);
  });
  screen_.emplace(*session_, claimed);
  start_program();
  const WindowSize size = client_size(display(), window_);
  EXPECT_EQ(size.width, client().width);
  EXPECT_EQ(size.height, client().height);
}

// The dpi changes while the program runs: on Linux the desktop rewrites Xft.dpi in the root
// window's resources, as a settings daemon does when the scale or the text size changes; on
// Windows the window moves to a monitor of another scale, which under Wine the test's own
// build of the program plays out on a press of the right mouse button. Each time the whole
// client area, buttons and captions too, must be what a fresh start at that dpi shows.
class LiveDpiTest : public ViewerTest {
 protected:
  static constexpr int kOtherDpi = 144;

  // The client area as it stands once it has stopped changing; a failure when it has not
  // stopped within the wait.
  RgbaImage settled_client() const {
    const ScreenshotWait settled = wait_for_settled_screenshot(
        display(), window_, [](const RgbaImage&) { return true; }, kActionTimeout);
    EXPECT_TRUE(settled.accepted) << "the client area was still changing after "
                                  << kActionTimeout.count() << " ms";
    return settled.image;
  }

  // Where the client area stands once it has the model's size and has stopped moving: the
  // centre may come within its slack while the window manager still carries the change out.
  RootPoint settled_origin() const {
    constexpr std::chrono::milliseconds kApart(250);
    std::optional<RootPoint> last;
    RootPoint now{};
    const bool settled = wait_until(kActionTimeout, [&] {
      std::this_thread::sleep_for(kApart);
      now = client_origin(display(), window_);
      const WindowSize size = client_size(display(), window_);
      const bool same = last && last->x == now.x && last->y == now.y &&
                        size.width == client().width && size.height == client().height;
      last = now;
      return same;
    });
    EXPECT_TRUE(settled) << "the client area was still moving after " << kActionTimeout.count()
                         << " ms";
    return now;
  }

  // Waits until the client area's top-left stands at `expected`.
  void expect_origin(RootPoint expected) const {
    RootPoint at{};
    wait_until(kActionTimeout, [&] {
      at = client_origin(display(), window_);
      return at.x == expected.x && at.y == expected.y;
    });
    EXPECT_EQ(at.x, expected.x);
    EXPECT_EQ(at.y, expected.y);
  }

  // What a fresh start at `dpi` shows, at start and after a DOWN click.
  std::array<RgbaImage, 2> fresh_views(int dpi) {
    move_to_session(dpi);
    start_program();
    std::array<RgbaImage, 2> views{settled_client(), {}};
    click("Command2");
    expect_model_view("a fresh start's DOWN");
    views[1] = settled_client();
    return views;
  }

  void change_dpi(int dpi) {
    if (native_launcher()) {
      set_xft_dpi(dpi);
    } else {
      // Bare background, left of the buttons and below the chart's top.
      click_at(*session_, window_, 1, client().height - 2, 1, 3);
    }
    model().set_dots_per_inch(dpi);
  }

  // The server is shared with the tests that follow: the resources go whatever happens.
  using Restore = std::unique_ptr<XSession, void (*)(XSession*)>;
  Restore resources_removed_after() const {
    return {session_, [](XSession* s) {
              XDeleteProperty(s->display(), s->root(), XA_RESOURCE_MANAGER);
              XSync(s->display(), False);
            }};
  }

  void set_xft_dpi(int dpi) const { set_xft_dpi(std::to_string(dpi)); }
  void set_xft_dpi(const std::string& dpi) const {
    const std::string resources = "Xft.dpi:\t" + dpi + "\n";
    XChangeProperty(display(), session_->root(), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(resources.data()),
                    static_cast<int>(resources.size()));
    XSync(display(), False);
  }

  // Waits until the client area is `expected`, pixel for pixel, at its size.
  void expect_client(const RgbaImage& expected, const char* when) const {
    std::string problem = "no screenshot";
    const ScreenshotWait shot = wait_for_screenshot(
        display(), window_,
        [&](const RgbaImage& got) {
          problem = got.width != expected.width || got.height != expected.height
                        ? "the client area is " + std::to_string(got.width) + " x " +
                              std::to_string(got.height)
                        : first_difference(got, expected);
          return problem.empty();
        },
        kActionTimeout);
    EXPECT_TRUE(shot.accepted) << when << ": " << problem;
  }

  // Where the client area's centre stands on the screen.
  RootPoint centre() const {
    const RootPoint origin = client_origin(display(), window_);
    const WindowSize size = client_size(display(), window_);
    return {origin.x + size.width / 2, origin.y + size.height / 2};
  }

  // The window keeps its centre. Under Wine the place is the rectangle the system suggests,
  // the window scaled about its centre, while Wine draws the title bar and borders at the
  // system's dpi whatever the window's: the centre moves by half the title bar's growth.
  // The window manager may give the new size before the new place (it holds the window to
  // its new size hints first), so the place is waited for.
  void expect_centre_kept(RootPoint was, const char* when) const {
    const int slack = native_launcher() ? 1 : 8;
    RootPoint now = centre();
    wait_until(kActionTimeout, [&] {
      now = centre();
      return std::abs(now.x - was.x) <= slack && std::abs(now.y - was.y) <= slack;
    });
    EXPECT_LE(std::abs(now.x - was.x), slack) << when << ": x from " << was.x << " to " << now.x;
    EXPECT_LE(std::abs(now.y - was.y), slack) << when << ": y from " << was.y << " to " << now.y;
  }

  void expect_fixed_size_hints(const char* when) const {
    if (!native_launcher()) {
      return;  // Wine's own hints, as the Windows window's style makes them
    }
    const std::optional<SizeHints> hints = normal_hints(display(), window_);
    ASSERT_TRUE(hints) << when;
    EXPECT_TRUE(hints->has_min && hints->has_max) << when;
    EXPECT_EQ(hints->min_width, client().width) << when;
    EXPECT_EQ(hints->max_width, client().width) << when;
    EXPECT_EQ(hints->min_height, client().height) << when;
    EXPECT_EQ(hints->max_height, client().height) << when;
  }
};

INSTANTIATE_TEST_SUITE_P(LiveDpi, LiveDpiTest, ::testing::Values(96),
                         [](const ::testing::TestParamInfo<int>& param_info) {
                           return std::to_string(param_info.param);
                         });

TEST_P(LiveDpiTest, TheWindowIsWhatAFreshStartAtTheNewDpiShows) {
  const int start_dpi = GetParam();
  // The Linux program ignores it; the test's Windows program steps through it.
  setenv("TOLVENAR_TEST_DPI_STEPS",
         (std::to_string(kOtherDpi) + "," + std::to_string(start_dpi)).c_str(), 1);
  const std::array<RgbaImage, 2> other = fresh_views(kOtherDpi);
  const std::array<RgbaImage, 2> start = fresh_views(start_dpi);
  move_to_session(start_dpi);
  // The server is shared with the tests that follow: the resource goes whatever happens.
  const std::unique_ptr<XSession, void (*)(XSession*)> restore(session_, [](XSession* s) {
    XDeleteProperty(s->display(), s->root(), XA_RESOURCE_MANAGER);
    XSync(s->display(), False);
  });
  start_program();
  expect_client(start[0], "at start");
  const RootPoint placed = centre();

  change_dpi(kOtherDpi);
  expect_client(other[0], "at the new dpi");
  expect_fixed_size_hints("at the new dpi");
  expect_centre_kept(placed, "at the new dpi");
  click("Command2");
  expect_client(other[1], "after DOWN at the new dpi");

  change_dpi(start_dpi);
  expect_client(start[1], "back at the start's dpi");
  expect_fixed_size_hints("back at the start's dpi");
  expect_centre_kept(placed, "back at the start's dpi");
}

// The credits' font is opened the first time they are shown, and the toolkit holds on to it
// from then on: a change after they were shown, in either view, must leave it usable. The
// sanitizer build stops at the first read of freed memory, and the window with it.
TEST_P(LiveDpiTest, TheCreditsShownBeforeAChangeAreShownAfterIt) {
  const int start_dpi = GetParam();
  const int other_dpi = 120;
  setenv("TOLVENAR_TEST_DPI_STEPS", std::to_string(other_dpi).c_str(), 1);
  const Restore restore = resources_removed_after();
  struct Case {
    const char* view;  // what is in view when the dpi changes
    int nfo_clicks;
  };
  for (const Case& c : {Case{"the chart, the credits shown before", 2}, Case{"the credits", 1}}) {
    SCOPED_TRACE(c.view);
    if (native_launcher()) {
      set_xft_dpi(start_dpi);
    }
    move_to_session(start_dpi);
    start_program();
    click("Command3", c.nfo_clicks);
    expect_model_view("before the change");
    change_dpi(other_dpi);
    expect_model_view("after the change");
    settled_origin();  // a click while the window still moves to its new place may miss
    click("Command3");
    expect_model_view("NFO after the change");
    click("Command3");
    expect_model_view("NFO again after the change");
    EXPECT_TRUE(program_->running()) << "stderr: " << program_->stderr_text();
  }
}

TEST_P(LiveDpiTest, TheSettingsManagersDpiIsFollowedToo) {
  if (!native_launcher()) {
    GTEST_SKIP() << "the settings manager is the Linux desktop's";
  }
  SettingsManager manager(*session_);
  manager.start(kOtherDpi);
  model().set_dots_per_inch(kOtherDpi);
  expect_model_view("the manager's dpi");
  EXPECT_EQ(client_size(display(), window_).width, client().width);
  click("Command2");
  expect_model_view("after DOWN");
  manager.set_dpi(GetParam());
  model().set_dots_per_inch(GetParam());
  expect_model_view("the manager's dpi changed back");
  EXPECT_EQ(client_size(display(), window_).width, client().width);
}

// Where a settings manager runs, its Xft/DPI is the desktop's dpi from the first layout on,
// whatever else changes: the resources, or another client's made-up word that the manager is
// gone. The window is made at the manager's dpi, and the manager's next dpi is followed.
TEST_P(LiveDpiTest, TheSettingsManagersDpiHoldsWhateverElseChanges) {
  if (!native_launcher()) {
    GTEST_SKIP() << "the settings manager is the Linux desktop's";
  }
  const Restore restore = resources_removed_after();
  const auto set_resources = [this](const std::string& resources) {
    XChangeProperty(display(), session_->root(), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(resources.data()),
                    static_cast<int>(resources.size()));
    XSync(display(), False);
  };
  struct Case {
    const char* what;
    std::function<void(const SettingsManager&)> happen;
  };
  const Case cases[] = {
      {"an unrelated resource",
       [&](const SettingsManager&) { set_resources("Xcursor.size:\t24\n"); }},
      {"the resources deleted",
       [&](const SettingsManager&) {
         set_resources("Xcursor.size:\t24\n");
         XDeleteProperty(display(), session_->root(), XA_RESOURCE_MANAGER);
         XSync(display(), False);
       }},
      {"another Xft.dpi in the resources", [&](const SettingsManager&) { set_xft_dpi(192); }},
      {"a made-up DestroyNotify for the manager's window",
       [&](const SettingsManager& manager) {
         XEvent destroyed{};
         destroyed.xdestroywindow.type = DestroyNotify;
         destroyed.xdestroywindow.event = destroyed.xdestroywindow.window = manager.window();
         XSendEvent(display(), manager.window(), False, StructureNotifyMask, &destroyed);
         XSync(display(), False);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    end_program();
    XDeleteProperty(display(), session_->root(), XA_RESOURCE_MANAGER);
    SettingsManager manager(*session_);
    manager.start(kOtherDpi);
    // The size the program's window is made at, as the server reports its creation.
    Display* watcher = XOpenDisplay(session_->display_name().c_str());
    ASSERT_NE(watcher, nullptr);
    XSelectInput(watcher, DefaultRootWindow(watcher), SubstructureNotifyMask);
    XSync(watcher, False);
    screen_.emplace(*session_, kOtherDpi);
    start_program();
    XSync(watcher, False);
    std::optional<WindowSize> made;
    for (XEvent event; XCheckTypedEvent(watcher, CreateNotify, &event);) {
      if (event.xcreatewindow.window == window_) {
        made = WindowSize{event.xcreatewindow.width, event.xcreatewindow.height};
      }
    }
    XCloseDisplay(watcher);
    ASSERT_TRUE(made) << "no CreateNotify for the window";
    EXPECT_EQ(made->width, client().width) << "the window was made at another dpi";
    EXPECT_EQ(made->height, client().height) << "the window was made at another dpi";

    c.happen(manager);
    // Taken after what happened, in the order the server delivers them.
    click("Command2");
    expect_model_view("the manager's dpi, after it");
    EXPECT_EQ(client_size(display(), window_).width, client().width);
    manager.set_dpi(120);
    model().set_dots_per_inch(120);
    expect_model_view("the manager's next dpi");
    EXPECT_EQ(client_size(display(), window_).width, client().width);
    end_program();
  }
}

// However many changes come and however fast, the window ends where a fresh start at the last
// dpi puts it, size and place: nothing of the changes before is left in it.
TEST_P(LiveDpiTest, ManyQuickChangesEndWhereAFreshStartStands) {
  if (!native_launcher()) {
    GTEST_SKIP() << "the Xft resource is read by the Linux program only";
  }
  const Restore restore = resources_removed_after();
  constexpr int kLast = 120;
  set_xft_dpi(kLast);
  end_program();
  screen_.emplace(*session_, kLast);
  start_program();
  const RootPoint fresh = client_origin(display(), window_);
  struct Case {
    const char* what;
    int changes;
    std::chrono::milliseconds apart;
  };
  const Case cases[] = {
      {"a thousand writes a millisecond apart", 1000, std::chrono::milliseconds(1)},
      {"a dozen writes a few milliseconds apart", 12, std::chrono::milliseconds(3)},
      {"a slider's steps", 18, std::chrono::milliseconds(50)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    set_xft_dpi(GetParam());
    end_program();
    screen_.emplace(*session_, GetParam());
    start_program();
    for (int n = 1; n < c.changes; ++n) {
      set_xft_dpi(96 + (n * 6) % 102);
      std::this_thread::sleep_for(c.apart);
    }
    set_xft_dpi(kLast);
    model().set_dots_per_inch(kLast);
    expect_model_view("after the last change");
    expect_origin(fresh);
  }
}

// A dpi that makes the window larger than the screen leaves its title bar on the screen, and
// once it fits again it stands where a fresh start puts it.
TEST_P(LiveDpiTest, AWindowLargerThanTheScreenComesBackToItsPlace) {
  if (!native_launcher()) {
    GTEST_SKIP() << "the Xft resource is read by the Linux program only";
  }
  const Restore restore = resources_removed_after();
  const RootPoint start = client_origin(display(), window_);
  for (const std::vector<int>& steps :
       {std::vector<int>{960}, std::vector<int>{144, 168, 192, 240}}) {
    SCOPED_TRACE(steps.back());
    for (const int dpi : steps) {
      set_xft_dpi(dpi);
      model().set_dots_per_inch(dpi);
      ASSERT_TRUE(wait_until(kActionTimeout,
                             [&] {
                               const WindowSize size = client_size(display(), window_);
                               return size.width == client().width &&
                                      size.height == client().height;
                             }))
          << "never sized for " << dpi;
    }
    // Held to the screen by its top-left corner: the title bar stays where it can be taken.
    const std::optional<FrameExtents> frame = frame_extents(display(), window_);
    ASSERT_TRUE(frame);
    RootPoint at;
    EXPECT_TRUE(wait_until(kActionTimeout,
                           [&] {
                             at = client_origin(display(), window_);
                             return at.x - frame->left >= 0 && at.y - frame->top >= 0 &&
                                    at.x - frame->left < session_->screen_width() &&
                                    at.y - frame->top < session_->screen_height();
                           }))
        << "the frame's corner stands at " << at.x - frame->left << ", " << at.y - frame->top;
    set_xft_dpi(GetParam());
    model().set_dots_per_inch(GetParam());
    expect_model_view("back at the start's dpi");
    expect_origin(start);
  }
}

// Once someone else has moved the window and left it there, a change keeps the centre they
// gave it, and so does the change back.
TEST_P(LiveDpiTest, AMovedWindowKeepsTheCentreItWasGiven) {
  if (!native_launcher()) {
    GTEST_SKIP() << "the Xft resource is read by the Linux program only";
  }
  const Restore restore = resources_removed_after();
  const RootPoint was = client_origin(display(), window_);
  XMoveWindow(display(), window_, was.x - 60, was.y + 100);
  XSync(display(), False);
  ASSERT_TRUE(wait_until(kActionTimeout, [&] {
    const RootPoint now = client_origin(display(), window_);
    return now.x != was.x || now.y != was.y;
  })) << "the window manager never moved the window";
  // Left there longer than a window manager takes to carry out a request.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  const RootPoint moved = centre();
  change_dpi(kOtherDpi);
  expect_model_view("at the new dpi");
  expect_centre_kept(moved, "at the new dpi");
  change_dpi(GetParam());
  expect_model_view("back at the start's dpi");
  expect_centre_kept(moved, "back at the start's dpi");
}

// A property of 32-bit items on `window`, as Xlib hands them over; empty where there is none.
std::vector<long> long_list_property(Display* display, Window window, Atom property) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::vector<long> items;
  if (XGetWindowProperty(display, window, property, 0, 1024, False, AnyPropertyType, &type, &format,
                         &count, &after, &data) == Success &&
      data != nullptr && format == 32) {
    const auto* longs = reinterpret_cast<const long*>(data);
    items.assign(longs, longs + count);
  }
  if (data != nullptr) {
    XFree(data);
  }
  return items;
}

// A work area another client names that cannot hold the window is not taken: the window
// stands on the screen, centred on it, as it does where no work area is named.
TEST_P(LiveDpiTest, AWorkAreaThatCannotHoldTheWindowIsNotUsed) {
  if (!native_launcher()) {
    GTEST_SKIP() << "the work area is the X desktop's";
  }
  const Atom work_area = XInternAtom(display(), "_NET_WORKAREA", False);
  const std::vector<long> was = long_list_property(display(), session_->root(), work_area);
  const auto set_work_area = [&](const std::vector<long>& area) {
    if (area.empty()) {
      XDeleteProperty(display(), session_->root(), work_area);
    } else {
      XChangeProperty(display(), session_->root(), work_area, XA_CARDINAL, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(area.data()),
                      static_cast<int>(area.size()));
    }
    XSync(display(), False);
  };
  const std::unique_ptr<XSession, std::function<void(XSession*)>> restore(
      session_, [&](XSession* s) {
        set_work_area(was);
        XDeleteProperty(s->display(), s->root(), XA_RESOURCE_MANAGER);
        XSync(s->display(), False);
      });
  set_work_area({1200, 1000, 80, 24});
  // Taken after the work area, in the order the server delivers them.
  click("Command2");
  expect_model_view("after the work area");
  change_dpi(kOtherDpi);
  expect_model_view("at the new dpi");
  const std::optional<FrameExtents> frame = frame_extents(display(), window_);
  ASSERT_TRUE(frame);
  const FrameInsets insets{static_cast<int>(frame->left), static_cast<int>(frame->top),
                           static_cast<int>(frame->right), static_cast<int>(frame->bottom)};
  const PixelPoint centred = centred_client_origin(
      {0, 0, session_->screen_width(), session_->screen_height()}, client(), insets);
  RootPoint at;
  wait_until(kActionTimeout, [&] {
    at = client_origin(display(), window_);
    return std::abs(at.x - centred.x) <= 1 && std::abs(at.y - centred.y) <= 1;
  });
  EXPECT_LE(std::abs(at.x - centred.x), 1) << at.x << " for " << centred.x;
  EXPECT_LE(std::abs(at.y - centred.y), 1) << at.y << " for " << centred.y;
}

// A resolution no screen has, in the resources another program controls, leaves the window
// as it is, as it would at start. The click after each is taken after it, in the order the
// server delivers them: once the click shows, the value was read and refused. The window is
// at another dpi than the screen's first, so that a refusal is told from a fall back to the
// screen's. A good value after them all is still followed.
TEST_P(LiveDpiTest, AnUnsupportedDpiLeavesTheWindowAsItIsAndTheNextIsFollowed) {
  if (!native_launcher()) {
    GTEST_SKIP() << "the Xft resource is read by the Linux program only";
  }
  const std::unique_ptr<XSession, void (*)(XSession*)> restore(session_, [](XSession* s) {
    XDeleteProperty(s->display(), s->root(), XA_RESOURCE_MANAGER);
    XSync(s->display(), False);
  });
  set_xft_dpi(kOtherDpi);
  model().set_dots_per_inch(kOtherDpi);
  expect_model_view("the other dpi first");
  const RgbaImage start = settled_client();
  for (const char* dpi : {"23", "961", "0", "-144", "nan", "1e308", "many"}) {
    set_xft_dpi(dpi);
    click("Command2");
    expect_model_view(dpi);
    const WindowSize size = client_size(display(), window_);
    EXPECT_EQ(size.width, start.width) << dpi;
    EXPECT_EQ(size.height, start.height) << dpi;
  }
  set_xft_dpi(GetParam());
  model().set_dots_per_inch(GetParam());
  expect_model_view("a supported dpi after them");
  const WindowSize size = client_size(display(), window_);
  EXPECT_EQ(size.width, client().width);
  EXPECT_EQ(size.height, client().height);
}

// The system's suggested place is taken about its centre, but kept inside the work area, as
// the start keeps the window: however far off the monitor it runs, the title bar stays in reach.
TEST_P(LiveDpiTest, ASuggestedPlaceOffTheScreenIsKeptOnIt) {
  if (native_launcher()) {
    GTEST_SKIP() << "the system suggests a place to the Windows program only";
  }
  setenv("TOLVENAR_TEST_DPI_STEPS",
         (std::to_string(kOtherDpi) + "/0/-3000," + std::to_string(GetParam()) + "/-4000/0," +
          std::to_string(kOtherDpi) + "/5000/5000")
             .c_str(),
         1);
  // The test's program is restarted with the steps in its environment.
  end_program();
  start_program();
  const int screen_width = DisplayWidth(display(), DefaultScreen(display()));
  const int screen_height = DisplayHeight(display(), DefaultScreen(display()));
  for (const int dpi : {kOtherDpi, GetParam(), kOtherDpi}) {
    change_dpi(dpi);
    const std::string when = "at " + std::to_string(dpi) + " dpi";
    std::string problem;
    wait_until(kActionTimeout, [&] {
      const RootPoint origin = client_origin(display(), window_);
      const WindowSize size = client_size(display(), window_);
      const std::optional<FrameExtents> frame = frame_extents(display(), window_);
      std::ostringstream out;
      if (size.width != client().width || size.height != client().height) {
        out << "the client area is " << size.width << " x " << size.height;
      } else if (!frame) {
        out << "no frame extents";
      } else if (origin.x - frame->left < 0 || origin.y - frame->top < 0 ||
                 origin.x + size.width + frame->right > screen_width ||
                 origin.y + size.height + frame->bottom > screen_height) {
        out << "the framed window runs off the screen: client at " << origin.x << "," << origin.y;
      }
      problem = out.str();
      return problem.empty();
    });
    EXPECT_EQ(problem, "") << when;
  }
  expect_model_view("after the changes");
}

// Under Wine, another program of the session tells the window that the dpi changed, which
// only the system may do: one that posts it, wherever the message arrives, changes nothing;
// one that sends it is followed, about the window's centre, with no rectangle of its own.
class DpiPeerTest : public LiveDpiTest {
 protected:
  static constexpr auto kPeerTimeout = std::chrono::milliseconds(60000);

  void SetUp() override {
    if (native_launcher()) {
      GTEST_SKIP() << "a peer of the Windows program: run with --launcher=wine";
    }
    const char* peer = std::getenv("TOLVENAR_DPI_PEER");
    const char* prefix = std::getenv("WINEPREFIX");
    ASSERT_TRUE(peer != nullptr && prefix != nullptr)
        << "TOLVENAR_DPI_PEER and WINEPREFIX must be set";
    peer_ = peer;
    prefix_ = prefix;
    LiveDpiTest::SetUp();
  }

  // Skipped before its session was set up, the test has no program to end.
  void TearDown() override {
    if (session_ != nullptr) {
      LiveDpiTest::TearDown();
    }
  }

  // The peer, run to its end in the program's own Wine session.
  void run_peer(std::vector<std::string> args) const {
    args.insert(args.begin(), peer_);
    std::string said = run_command(
        SpawnOptions(wine_run_command(prefix_, std::move(args)), session_->environment()),
        kPeerTimeout);
    // A Windows console ends its lines with a carriage return too.
    said.erase(std::remove(said.begin(), said.end(), '\r'), said.end());
    EXPECT_EQ(said, "done\n");
  }

  // A menu of the program's is open: under Wine a mapped window of its own on the root, which
  // the window manager leaves alone.
  bool popup_shown() const {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display(), session_->root(), &root, &parent, &children, &count) == 0) {
      return false;
    }
    bool shown = false;
    for (unsigned at = 0; at < count && !shown; ++at) {
      XWindowAttributes attributes{};
      shown = XGetWindowAttributes(display(), children[at], &attributes) != 0 &&
              attributes.override_redirect != 0 && attributes.map_state == IsViewable &&
              attributes.width > 1 && attributes.height > 1;
    }
    XFree(children);
    return shown;
  }

  // Waits until the client area has the model's size with its top-left at `expected`.
  void expect_place(RootPoint expected, const char* when, int trip) const {
    RootPoint now{};
    WindowSize size{};
    wait_until(kActionTimeout, [&] {
      now = client_origin(display(), window_);
      size = client_size(display(), window_);
      return size.width == client().width && size.height == client().height &&
             now.x == expected.x && now.y == expected.y;
    });
    EXPECT_EQ(size.width, client().width) << when << ", round trip " << trip;
    EXPECT_EQ(size.height, client().height) << when << ", round trip " << trip;
    EXPECT_EQ(now.x, expected.x) << when << ", round trip " << trip;
    EXPECT_EQ(now.y, expected.y) << when << ", round trip " << trip;
  }

  std::string peer_;
  std::string prefix_;
};

INSTANTIATE_TEST_SUITE_P(LiveDpi, DpiPeerTest, ::testing::Values(96),
                         [](const ::testing::TestParamInfo<int>& param_info) {
                           return std::to_string(param_info.param);
                         });

// The window menu runs a message loop of its own, which hands the window whatever is posted to
// it; the lParam a poster gives is no pointer of the program's.
TEST_P(DpiPeerTest, AChangePostedWhileTheWindowMenuIsOpenChangesNothing) {
  move_to_session(kOtherDpi);
  start_program();
  const RgbaImage fresh = settled_client();
  run_peer({"menu"});
  ASSERT_TRUE(wait_until(kActionTimeout, [&] { return popup_shown(); }))
      << "the window menu never opened";
  run_peer({"post", std::to_string(GetParam()), "0x10"});
  // Taken after the posted message, which the queue hands out before any input.
  press_keys(*session_, {"Escape"});
  ASSERT_TRUE(wait_until(kActionTimeout, [&] { return !popup_shown(); }))
      << "the window menu never closed";
  expect_client(fresh, "once the menu has closed");
  click("Command2");
  expect_model_view("DOWN after the menu");
  const WindowSize size = client_size(display(), window_);
  EXPECT_EQ(size.width, client().width);
  EXPECT_EQ(size.height, client().height);
}

// Each change takes the window about its centre, and its reverse brings it back where it was:
// after any number of round trips the window stands where a fresh start puts it.
TEST_P(DpiPeerTest, RoundTripsSentByAnotherProgramBringTheWindowBackToItsPlace) {
  const RootPoint fresh = client_origin(display(), window_);
  const RootPoint fresh_centre = centre();
  std::optional<RootPoint> at_other;
  for (int trip = 1; trip <= 6; ++trip) {
    run_peer({"send", std::to_string(kOtherDpi)});
    model().set_dots_per_inch(kOtherDpi);
    if (!at_other) {
      expect_centre_kept(fresh_centre, "at the other dpi");
      at_other = settled_origin();
    }
    expect_place(*at_other, "at the other dpi", trip);
    run_peer({"send", std::to_string(GetParam())});
    model().set_dots_per_inch(GetParam());
    expect_place(fresh, "back at the start's dpi", trip);
  }
  expect_model_view("after six round trips");
}

// The desktop's dpi set in a session that is already running, as a settings program does:
// the program started then may settle on the new dpi or on the session's, but at either its
// client area is the form's at that dpi, with nothing of the frame drawn inside it; and so it
// stays through changes another program sends, which the window takes inside that message.
TEST_P(DpiPeerTest, AStartAfterTheDpiChangedInTheRunningSessionShowsTheFormAtTheDpiItTook) {
  constexpr int kSetDpi = 120;
  end_program();
  const Environment env = session_->environment();
  const auto set_log_pixels = [&](int dpi) {
    run_command(
        SpawnOptions(wine_run_command(
                         prefix_, {"reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels",
                                   "/t", "REG_DWORD", "/d", std::to_string(dpi), "/f"}),
                     env),
        kPeerTimeout);
  };
  set_log_pixels(kSetDpi);
  // The prefix goes back to its own dpi, and its session ends with the program in it, so that
  // the next start finds both as they were.
  const std::unique_ptr<DpiPeerTest, std::function<void(DpiPeerTest*)>> restore(
      this, [&](DpiPeerTest*) {
        set_log_pixels(GetParam());
        end_wine_prefix(prefix_);
      });
  program_.emplace(launcher().start(*session_, GetParam()));
  const std::optional<Window> found = find_window_by_title(display(), "Tolvenar", kStartTimeout);
  ASSERT_TRUE(found) << "no window titled Tolvenar; stderr: " << program_->stderr_text();
  window_ = *found;
  // Whichever dpi the client size says, once it has one of them.
  int settled = 0;
  wait_until(kStartTimeout, [&] {
    const WindowSize size = client_size(display(), window_);
    for (const int dpi : {GetParam(), kSetDpi}) {
      const PixelSize expected = form1_measures(dpi).client;
      if (size.width == expected.width && size.height == expected.height) {
        settled = dpi;
      }
    }
    return settled != 0;
  });
  const WindowSize size = client_size(display(), window_);
  ASSERT_NE(settled, 0) << "the client area is " << size.width << " x " << size.height
                        << ", the form's at neither dpi";
  screen_.emplace(*session_, settled);
  screen_->attach(window_);
  expect_model_view(("at " + std::to_string(settled) + " dpi").c_str());
  for (const int dpi : {kOtherDpi, settled}) {
    run_peer({"send", std::to_string(dpi)});
    model().set_dots_per_inch(dpi);
    expect_model_view(("sent " + std::to_string(dpi) + " dpi").c_str());
  }
}

// The GDI objects the program holds, as Wine's trace of them counts (the system's own count is
// not kept under Wine): the last "allocated" or "freed" line ends with the number live.
std::optional<long> live_gdi_objects(const std::string& trace) {
  std::optional<long> live;
  std::istringstream lines(trace);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.find(":gdi:") == std::string::npos || (line.find(" allocated ") == std::string::npos &&
                                                    line.find(" freed ") == std::string::npos)) {
      continue;
    }
    const std::size_t slash = line.rfind('/');
    const std::size_t space = line.rfind(' ', slash);
    long count = 0;
    if (slash != std::string::npos && space != std::string::npos &&
        std::from_chars(line.data() + space + 1, line.data() + slash, count).ptr ==
            line.data() + slash) {
      live = count;
    }
  }
  return live;
}

// Fonts and bitmaps are made again at each change: each one made is given back, so that many
// changes hold no more than one.
TEST_P(DpiPeerTest, RoundTripsLoseNoGdiObject) {
  setenv("TOLVENAR_WINEDEBUG", "-all,trace+gdi", 1);
  const std::unique_ptr<const char, void (*)(const char*)> untraced(
      "TOLVENAR_WINEDEBUG", [](const char* name) { unsetenv(name); });
  end_program();
  start_program();
  const auto live_once_settled = [&] {
    std::optional<long> live;
    std::optional<long> before;
    // The same count twice, a paint apart: nothing of a paint is held after it.
    wait_until(kActionTimeout, [&] {
      before = live;
      live = live_gdi_objects(program_->stderr_text());
      return live && before == live;
    });
    return live;
  };
  // Each change shown before the next, so that the count is read at the start's dpi.
  const RootPoint fresh = client_origin(display(), window_);
  run_peer({"send", std::to_string(kOtherDpi)});
  model().set_dots_per_inch(kOtherDpi);
  expect_model_view("at the other dpi");
  run_peer({"send", std::to_string(GetParam())});
  model().set_dots_per_inch(GetParam());
  expect_place(fresh, "back at the start's dpi", 1);
  expect_model_view("after one round trip");
  const std::optional<long> after_one = live_once_settled();
  ASSERT_TRUE(after_one) << "Wine traced no GDI object";
  std::vector<std::string> trips{"send"};
  for (int trip = 0; trip < 50; ++trip) {
    trips.push_back(std::to_string(kOtherDpi));
    trips.push_back(std::to_string(GetParam()));
  }
  run_peer(trips);
  // Read until it is that many again: a paint under way holds a few for a moment.
  std::optional<long> live;
  wait_until(kActionTimeout, [&] {
    live = live_gdi_objects(program_->stderr_text());
    return live == after_one;
  });
  EXPECT_EQ(live, after_one) << "after fifty more round trips";
}

// Any display number whose socket is absent has no server.
std::string unused_display() {
  for (int n = 5000;; ++n) {
    std::ostringstream socket;
    std::ostringstream lock;
    std::ostringstream name;
    socket << "/tmp/.X11-unix/X" << n;
    lock << "/tmp/.X" << n << "-lock";
    name << ":" << n;
    if (!std::filesystem::exists(socket.str()) && !std::filesystem::exists(lock.str())) {
      return name.str();
    }
  }
}

TEST(ViewerWithoutDisplayTest, SaysWhichDisplayAndEndsWithStatusOne) {
  const std::string name = unused_display();
  Program program = launcher().start_without_display(name);
  const std::optional<ExitStatus> status = program.wait_exit(kStartTimeout);
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 1);
  const std::string message = program.stderr_text();
  EXPECT_NE(message.find(name), std::string::npos) << message;
  EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
}

}  // namespace
}  // namespace tolvenar::testing
