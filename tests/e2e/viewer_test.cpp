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
#include "wait.h"
#include "x_session.h"
#include "x_window.h"

// After gtest: Xlib's macros would break its headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>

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

// Inside a button, this far in from its edge: past its bevel, and on Windows past the frame
// a default button adds, so that what changes there as the focus comes and goes is the ring
// alone. FLTK draws its ring two pixels in at the left and the top.
int button_inside_pixels() { return native_launcher() ? 2 : 3; }

PixelRect inside_of(const PixelRect& button) {
  const int in = button_inside_pixels();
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

// The focus ring's rectangle inside the button: what changes there as the focus comes.
std::optional<PixelRect> focus_ring(const RgbaImage& focused, const RgbaImage& unfocused,
                                    const PixelRect& button) {
  const PixelRect region = inside_of(button);
  int left = INT_MAX;
  int top = INT_MAX;
  int right = INT_MIN;
  int bottom = INT_MIN;
  for (int y = region.y; y < region.y + region.height; ++y) {
    for (int x = region.x; x < region.x + region.width; ++x) {
      if (rgb_at(focused, x, y) != rgb_at(unfocused, x, y)) {
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x);
        bottom = std::max(bottom, y);
      }
    }
  }
  if (left > right) {
    return std::nullopt;
  }
  return PixelRect{left, top, right - left + 1, bottom - top + 1};
}

// Empty when every caption pixel of `shot` (what is not the face, nor the ring's own line)
// stands clear of the ring, with at least one pixel of face between them.
std::string check_caption_clears_ring(const RgbaImage& shot, const PixelRect& ring,
                                      const PixelRect& button) {
  const PixelRect region = inside_of(button);
  const Rgb face = face_colour(shot, region);
  const int left = ring.x;
  const int top = ring.y;
  const int right = ring.x + ring.width - 1;
  const int bottom = ring.y + ring.height - 1;
  int caption_pixels = 0;
  for (int y = region.y; y < region.y + region.height; ++y) {
    for (int x = region.x; x < region.x + region.width; ++x) {
      const bool on_ring = ((x == left || x == right) && y >= top && y <= bottom) ||
                           ((y == top || y == bottom) && x >= left && x <= right);
      if (on_ring || rgb_at(shot, x, y) == face) {
        continue;
      }
      ++caption_pixels;
      if (x <= left + 1 || x >= right - 1 || y <= top + 1 || y >= bottom - 1) {
        std::ostringstream where;
        where << "caption pixel at (" << x << ", " << y << ") within a pixel of the ring (" << left
              << ".." << right << ", " << top << ".." << bottom << ")";
        return where.str();
      }
    }
  }
  return caption_pixels > 0 ? std::string() : "no caption";
}

// A letter that reaches the dotted ring merges with its dots. Tab round the buttons: each
// one's ring is what its focus adds, its caption what it shows when the focus has moved on;
// then each held down, with its ring, as a click holds it.
TEST_P(ViewerTest, TheFocusRingClearsEveryCaptionPixel) {
  const std::vector<const Element*>& chain = model().focus_chain();
  ASSERT_EQ(chain.size(), 3U);
  std::vector<PixelRect> regions;
  for (const Element* button : chain) {
    regions.push_back(inside_of(model().pixel_rect(*button)));
  }
  // With the focus on button `i` after a Tab from the one before: both buttons redrawn (each
  // region other than in `before`) and the screen settled (two shots alike).
  const auto after_tab = [&](const RgbaImage& before, std::size_t i, bool left_known) {
    press_keys(*session_, {"Tab"});
    const std::size_t previous = (i + chain.size() - 1) % chain.size();
    RgbaImage last;
    const ScreenshotWait shot = wait_for_screenshot(
        display(), window_,
        [&](const RgbaImage& s) {
          const bool settled = same_pixels(s, last);
          last = s;
          return settled && !same_region(s, before, regions[i]) &&
                 (!left_known || !same_region(s, before, regions[previous]));
        },
        kActionTimeout);
    EXPECT_TRUE(shot.accepted) << "the focus did not show on " << chain[i]->name();
    return shot.image;
  };
  // The start's ring may wait for the first key, so the rings are those the Tabs bring.
  const RgbaImage start = screenshot(display(), window_);
  const RgbaImage on_down = after_tab(start, 1, false);
  const RgbaImage on_nfo = after_tab(on_down, 2, true);
  const RgbaImage on_up = after_tab(on_nfo, 0, true);
  const struct {
    const RgbaImage* focused;
    const RgbaImage* unfocused;
  } shots[] = {{&on_up, &on_down}, {&on_down, &on_nfo}, {&on_nfo, &on_up}};
  std::vector<PixelRect> rings;
  for (std::size_t i = 0; i < chain.size(); ++i) {
    const PixelRect button = model().pixel_rect(*chain[i]);
    const std::optional<PixelRect> ring =
        focus_ring(*shots[i].focused, *shots[i].unfocused, button);
    ASSERT_TRUE(ring) << "no focus ring on " << chain[i]->name();
    rings.push_back(*ring);
    EXPECT_EQ(check_caption_clears_ring(*shots[i].unfocused, *ring, button), "")
        << chain[i]->name() << " at rest";
  }
  // Held down, a button may move its caption; the ring stays where it was.
  for (std::size_t i = 0; i < chain.size(); ++i) {
    const PixelRect button = model().pixel_rect(*chain[i]);
    const RootPoint origin = client_origin(display(), window_);
    fake_motion(*session_,
                {origin.x + button.x + button.width / 2, origin.y + button.y + button.height / 2});
    const RgbaImage before = screenshot(display(), window_);
    fake_button(*session_, true);
    RgbaImage last;
    const ScreenshotWait held = wait_for_screenshot(
        display(), window_,
        [&](const RgbaImage& s) {
          const bool settled = same_pixels(s, last);
          last = s;
          return settled && !same_region(s, before, button);
        },
        kActionTimeout);
    EXPECT_TRUE(held.accepted) << chain[i]->name() << " never showed itself held";
    EXPECT_EQ(check_caption_clears_ring(held.image, rings[i], button), "")
        << chain[i]->name() << " held";
    fake_button(*session_, false);
    model_click(std::string(chain[i]->name()).c_str());
  }
  expect_model_view("each button clicked once");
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

  const DecodeResult<std::vector<RgbaImage>> decoded = decode_ico(builtin::program_icon_ico());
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
    RgbaImage last;
    RgbaImage settled;
    const bool stopped = wait_for_screenshot(
                             display(), window_,
                             [&](const RgbaImage& shot) {
                               const bool same = same_pixels(shot, last);
                               last = shot;
                               settled = shot;
                               return same;
                             },
                             kActionTimeout)
                             .accepted;
    EXPECT_TRUE(stopped) << "the client area was still changing after " << kActionTimeout.count()
                         << " ms";
    return settled;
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

// The desktop's settings manager, played by the test: it takes the XSETTINGS selection, says
// so on the root window, and names the dpi in its settings, in 1024ths of one.
class SettingsManager {
 public:
  explicit SettingsManager(XSession& session)
      : display_(session.display()),
        selection_(XInternAtom(display_, "_XSETTINGS_S0", False)),
        settings_(XInternAtom(display_, "_XSETTINGS_SETTINGS", False)),
        window_(XCreateSimpleWindow(display_, session.root(), 0, 0, 1, 1, 0, 0, 0)) {}
  SettingsManager(const SettingsManager&) = delete;
  SettingsManager& operator=(const SettingsManager&) = delete;
  ~SettingsManager() {
    XDestroyWindow(display_, window_);
    XSync(display_, False);
  }

  void start(int dpi) {
    set_dpi(dpi);
    XSetSelectionOwner(display_, selection_, window_, CurrentTime);
    XEvent manager{};
    manager.xclient.type = ClientMessage;
    manager.xclient.window = DefaultRootWindow(display_);
    manager.xclient.message_type = XInternAtom(display_, "MANAGER", False);
    manager.xclient.format = 32;
    manager.xclient.data.l[0] = CurrentTime;
    manager.xclient.data.l[1] = static_cast<long>(selection_);
    manager.xclient.data.l[2] = static_cast<long>(window_);
    XSendEvent(display_, DefaultRootWindow(display_), False, StructureNotifyMask, &manager);
    XSync(display_, False);
  }

  // One integer setting, Xft/DPI, least significant byte first.
  void set_dpi(int dpi) {
    const auto value = static_cast<std::uint32_t>(dpi * 1024);
    const std::array<unsigned char, 32> settings{0,
                                                 0,
                                                 0,
                                                 0,
                                                 1,
                                                 0,
                                                 0,
                                                 0,
                                                 1,
                                                 0,
                                                 0,
                                                 0,
                                                 0,
                                                 0,
                                                 7,
                                                 0,
                                                 'X',
                                                 'f',
                                                 't',
                                                 '/',
                                                 'D',
                                                 'P',
                                                 'I',
                                                 0,
                                                 0,
                                                 0,
                                                 0,
                                                 0,
                                                 static_cast<unsigned char>(value),
                                                 static_cast<unsigned char>(value >> 8U),
                                                 static_cast<unsigned char>(value >> 16U),
                                                 static_cast<unsigned char>(value >> 24U)};
    XChangeProperty(display_, window_, settings_, settings_, 8, PropModeReplace, settings.data(),
                    static_cast<int>(settings.size()));
    XSync(display_, False);
  }

 private:
  Display* display_;
  Atom selection_;
  Atom settings_;
  Window window_;
};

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
