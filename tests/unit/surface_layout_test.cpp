// The surface layout without a display: what both presentations draw, at every dpi, given
// a made-up font whose widths and metrics follow its size.
#include "runtime/surface_layout.h"
#include "fake_font.h"
#include "form1_measures.h"
#include "runtime/runtime_error.h"
#include "runtime/window_place.h"
#include "test_form.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvenar {
namespace {

using testing::blank_picture;
using testing::fake_font;
using testing::fake_layout;
using testing::make_form1;

template <typename Step>
std::vector<Step> steps_of(const std::vector<DrawStep>& steps) {
  std::vector<Step> found;
  for (const DrawStep& step : steps) {
    if (const auto* s = std::get_if<Step>(&step)) {
      found.push_back(*s);
    }
  }
  return found;
}

// The places are Form1's measures at the dpi; the font size is the label's at it.
struct AtDpi {
  int dpi;
  int font_pixels;
};

class SurfaceLayoutAtDpi : public ::testing::TestWithParam<AtDpi> {};

TEST_P(SurfaceLayoutAtDpi, ButtonsInFocusOrderWithStackedCaptions) {
  const testing::Form1Measures& at = testing::form1_measures(GetParam().dpi);
  const Form form = make_form1(at.dpi);
  const SurfaceLayout layout = fake_layout(form);
  EXPECT_EQ(layout.client_size(), at.client);
  ASSERT_EQ(layout.buttons().size(), 3U);
  EXPECT_EQ(layout.buttons()[0].element->name(), "Command1");
  EXPECT_EQ(layout.buttons()[0].rect, at.up);
  EXPECT_EQ(layout.buttons()[0].caption, "U\nP");
  EXPECT_EQ(layout.buttons()[1].caption, "D\nO\nW\nN");
  EXPECT_EQ(layout.buttons()[2].caption, "N\nF\nO");
}

TEST_P(SurfaceLayoutAtDpi, ChartViewIsBackgroundFrameAndTheVisiblePartOfThePicture) {
  const testing::Form1Measures& at = testing::form1_measures(GetParam().dpi);
  const Form form = make_form1(at.dpi);
  const std::vector<DrawStep> steps = fake_layout(form).steps();
  const std::vector<FillStep> fills = steps_of<FillStep>(steps);
  const PixelRect& f = at.frame;
  // Below 192 dpi the frame runs past the window's lower edge, its lower line out of view.
  const int bottom = std::min(f.y + f.height, at.client.height);
  std::vector<PixelRect> frame_lines{{f.x, f.y, f.width, 1}};
  if (bottom == f.y + f.height) {
    frame_lines.push_back({f.x, bottom - 1, f.width, 1});
  }
  frame_lines.push_back({f.x, f.y, 1, bottom - f.y});
  frame_lines.push_back({f.x + f.width - 1, f.y, 1, bottom - f.y});
  ASSERT_EQ(fills.size(), 1 + frame_lines.size());
  EXPECT_EQ(fills[0].rect, (PixelRect{0, 0, at.client.width, at.client.height}));
  EXPECT_FALSE(fills[0].colour) << "the window's own background";
  for (std::size_t i = 0; i < frame_lines.size(); ++i) {
    EXPECT_EQ(fills[i + 1].rect, frame_lines[i]);
    EXPECT_EQ(fills[i + 1].colour, Colour{0}) << "a black frame";
  }
  const std::vector<PictureStep> pictures = steps_of<PictureStep>(steps);
  ASSERT_EQ(pictures.size(), 1U);
  EXPECT_EQ(pictures[0].target,
            (PixelRect{f.x + 1, f.y + 1, f.width - 2, std::min(f.height - 2, bottom - f.y - 1)}));
  EXPECT_EQ(pictures[0].source_x, 0);
  EXPECT_EQ(pictures[0].source_y, 0);
  EXPECT_TRUE(steps_of<TextStep>(steps).empty());
}

TEST_P(SurfaceLayoutAtDpi, InfoViewIsEightCentredLinesAscentPlusDescentApart) {
  const AtDpi& want = GetParam();
  const testing::Form1Measures& at = testing::form1_measures(want.dpi);
  const PixelRect& label = at.credits;
  Form form = make_form1(want.dpi);
  form.element("Image1").set_visible(false);
  form.element("Label1").set_visible(true);
  const std::vector<DrawStep> steps = fake_layout(form).steps();
  EXPECT_EQ(steps_of<FillStep>(steps).size(), 1U) << "the background only";
  EXPECT_TRUE(steps_of<PictureStep>(steps).empty());

  // The credits' paragraphs, each a line but the source credit (the third), which is too
  // wide for one line at every dpi and wraps into two.
  std::vector<std::string_view> paragraphs;
  for (std::string_view rest = testing::kCreditsRead;;) {
    const std::size_t end = rest.find('\n');
    paragraphs.push_back(rest.substr(0, end));
    if (end == std::string_view::npos) {
      break;
    }
    rest.remove_prefix(end + 1);
  }
  constexpr std::size_t kWrapped = 2;
  const std::vector<TextStep> lines = steps_of<TextStep>(steps);
  ASSERT_EQ(lines.size(), paragraphs.size() + 1);
  const FontMetrics font = fake_font(want.font_pixels);
  const int pitch = font.ascent_pixels + font.descent_pixels;
  std::string credit;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE("line " + std::to_string(i));
    const TextStep& line = lines[i];
    EXPECT_EQ(line.baseline_y, label.y + font.ascent_pixels + static_cast<int>(i) * pitch);
    EXPECT_EQ(line.x, label.x + (label.width - font.width_pixels(line.text)) / 2);
    EXPECT_LE(font.width_pixels(line.text), label.width);
    EXPECT_EQ(line.clip, label);
    EXPECT_EQ(line.colour, 0x0000FFU);
    if (i == kWrapped || i == kWrapped + 1) {
      credit += std::string(line.text) + (i == kWrapped ? " " : "");
    } else {
      EXPECT_EQ(line.text, paragraphs[i < kWrapped ? i : i - 1]);
    }
  }
  EXPECT_EQ(credit, paragraphs[kWrapped]);
  EXPECT_LE(static_cast<int>(lines.size()) * pitch, label.height);
}

// 13.5 points is 18, 22.5 and 27 pixels: the half rounds away from zero.
INSTANTIATE_TEST_SUITE_P(Dpi, SurfaceLayoutAtDpi,
                         ::testing::Values(AtDpi{96, 18}, AtDpi{120, 23}, AtDpi{144, 27},
                                           AtDpi{192, 36}),
                         [](const auto& test) { return std::to_string(test.param.dpi) + "dpi"; });

TEST(SurfaceLayout, PictureMovedUpShowsItsLowerPartAndGoneShowsNothing) {
  Form form = make_form1(96);
  form.element("Image1").set_top(-1500.0F);  // the frame at y -100
  std::vector<PictureStep> pictures = steps_of<PictureStep>(fake_layout(form).steps());
  ASSERT_EQ(pictures.size(), 1U);
  EXPECT_EQ(pictures[0].target, (PixelRect{9, 0, 644, 391}));
  EXPECT_EQ(pictures[0].source_y, 99);

  form.element("Image1").set_top(-20000.0F);
  const std::vector<DrawStep> steps = fake_layout(form).steps();
  EXPECT_TRUE(steps_of<PictureStep>(steps).empty());
  EXPECT_EQ(steps_of<FillStep>(steps).size(), 1U) << "no frame line either";
}

// The captions start at the dialog font's 8 pt and shrink only as far as the widest letter
// needs to clear the focus ring by a pixel on each side, centred, held down or not: a letter
// as wide as its size, "W" one pixel wider.
TEST(SurfaceLayout, CaptionsShrinkUntilTheWidestLetterClearsTheFocusRing) {
  struct Case {
    int dpi = 0;
    FocusRing ring{};
    int want_pixels = 0;  // 17, 21, 26 px wide buttons
  };
  const Case cases[] = {
      // 11 px at 8 pt; W at 6 px is 7, from x 5 to 11: 3 + ring + 1 clear, and the same
      // right; at 7 px it would start at x 4, beside the ring
      {96, {3, 3, 0}, 6},
      {120, {3, 3, 0}, 10},  // 13 px at 8 pt; W at 10 px is 11: x 5 to 15 of 21
      {144, {3, 3, 0}, 15},  // 16 px at 8 pt; W at 16 px, 17, would start at x 4
      // The ring FLTK draws, two pixels in at the left and three at the right: W at 7 px is
      // 8, which centring may start at x 4 or 5; from 5 it would end beside the ring at 12
      {96, {2, 3, 0}, 6},
      // Windows: held, the caption moves a pixel right while the ring stays; W at 5 px is 6,
      // which may start at x 6 and, held, end at 12, beside the ring at 13; at 4 px, 5 wide,
      // it starts at 6 and ends held at 11
      {96, {3, 3, 1}, 4},
      {120, {3, 3, 1}, 8},
      {144, {3, 3, 1}, 13},
      {96, {0, 0, 0}, 11},   // a ring on the edge leaves room: 8 pt fits
      {96, {20, 20, 0}, 1},  // no room at all: the smallest size, not none
  };
  for (const Case& c : cases) {
    const Form form = make_form1(c.dpi);
    SurfaceLayout layout = fake_layout(form);
    const int start = points_to_pixels(kDialogFontPoints, c.dpi);
    ASSERT_EQ(layout.buttons().front().font.pixels, start);
    EXPECT_EQ(layout.buttons().front().font.face, kDialogFontFace);
    std::vector<std::string> asked;
    layout.fit_captions(c.ring, [&](std::string_view letter, const CaptionFont& font) {
      asked.emplace_back(letter);
      return font.pixels + (letter == "W" ? 1 : 0);
    });
    for (const ButtonLayout& button : layout.buttons()) {
      EXPECT_EQ(button.font.pixels, c.want_pixels)
          << c.dpi << " dpi, ring " << c.ring.left_inset_pixels << ", " << c.ring.right_inset_pixels
          << ", held " << c.ring.pressed_shift_pixels;
      EXPECT_EQ(button.font.size_points, kDialogFontPoints);
    }
    // Letter by letter, never the stacked caption's line breaks.
    EXPECT_TRUE(std::none_of(asked.begin(), asked.end(), [](const std::string& letter) {
      return letter.size() != 1 || letter == "\n";
    }));
  }
}

// Each letter's ink, not its pen, is centred across the button, so that a letter whose ink
// starts right of the pen (or left of it) stands where the fit took it; the letters stand
// one line apart, the stack centred down the button, an empty line kept as a gap.
TEST(SurfaceLayout, CaptionLettersCentreEachLettersInkAndTheStack) {
  const ButtonLayout button{
      .element = nullptr, .rect = {100, 20, 17, 137}, .caption = "D\nW\n\nP", .font = {}};
  const std::vector<CaptionLetter> letters =
      caption_letters(button, 8, 2, [](std::string_view letter) {
        if (letter == "W") {
          return LetterInk{.left_pixels = -1, .width_pixels = 9};
        }
        return LetterInk{.left_pixels = letter == "P" ? 2 : 1, .width_pixels = 5};
      });
  ASSERT_EQ(letters.size(), 3U);
  // Four lines of 10: from y 20 + (137 - 40) / 2 = 68; ink 5 wide from x 106, 9 wide from 104.
  EXPECT_EQ(letters[0].letter, "D");
  EXPECT_EQ(letters[0].x, 105);
  EXPECT_EQ(letters[0].baseline_y, 76);
  EXPECT_EQ(letters[1].letter, "W");
  EXPECT_EQ(letters[1].x, 105);
  EXPECT_EQ(letters[1].baseline_y, 86);
  EXPECT_EQ(letters[2].letter, "P");
  EXPECT_EQ(letters[2].x, 104);
  EXPECT_EQ(letters[2].baseline_y, 106);
  EXPECT_EQ(focus_ring_rect(button.rect, {2, 2, 0}), (PixelRect{102, 22, 13, 133}));
  EXPECT_EQ(focus_ring_rect(button.rect, {2, 3, 0}), (PixelRect{102, 22, 12, 132}));
}

// A platform makes a font for every size the fit asks for, and may keep each one: the fit
// measures at the dialog font's size, then at the size the ink there foretells, and steps
// down from it only where that one does not fit; the size it settles on is the one it asked
// for last, which the Windows presentation keeps as the buttons' font.
TEST(SurfaceLayout, CaptionFitAsksForTheDialogSizeAndTheForetoldOneOnly) {
  struct Case {
    int dpi = 0;
    FocusRing ring{};
    int w_over_size = 0;  // "W" this many pixels wider than the size; the others narrower
    std::vector<int> want_asked;
    int want_pixels = 0;
  };
  const Case cases[] = {
      // "W" as wide as its size, as both platforms draw it; 17, 21, 26 px wide buttons.
      {96, {2, 3, 0}, 0, {11, 7}, 7},
      {120, {2, 3, 0}, 0, {13, 11}, 11},
      {144, {2, 3, 0}, 0, {16}, 16},
      {96, {3, 3, 1}, 0, {11, 5}, 5},
      {120, {3, 3, 1}, 0, {13, 9}, 9},
      {144, {3, 3, 1}, 0, {16, 14}, 14},
      // Ink that shrinks less than the size: the foretold size is too large, so a step down.
      {96, {3, 3, 0}, 1, {11, 7, 6}, 6},
      {96, {2, 3, 0}, 2, {11, 6, 5}, 5},
      {96, {0, 0, 0}, 0, {11}, 11},  // fits at the dialog font's size
      // No room at all: straight to the smallest size, which is not measured, as it is taken
      // whatever its ink.
      {96, {20, 20, 0}, 0, {11}, 1},
  };
  for (const Case& c : cases) {
    const Form form = make_form1(c.dpi);
    SurfaceLayout layout = fake_layout(form);
    std::vector<int> asked;
    layout.fit_captions(c.ring, [&](std::string_view letter, const CaptionFont& font) {
      if (asked.empty() || asked.back() != font.pixels) {
        asked.push_back(font.pixels);
      }
      return letter == "W" ? font.pixels + c.w_over_size : font.pixels * 3 / 4;
    });
    EXPECT_EQ(asked, c.want_asked)
        << c.dpi << " dpi, ring " << c.ring.left_inset_pixels << ", " << c.ring.right_inset_pixels
        << ", held " << c.ring.pressed_shift_pixels << ", W + " << c.w_over_size;
    EXPECT_EQ(layout.buttons().front().font.pixels, c.want_pixels);
  }
}

// Whatever the font, the fit settles on the largest size whose letters clear the ring, as
// stepping down a pixel at a time would, for letters whose ink grows with the size: here
// rounded, a share of the size and a few pixels more, across widths, rings and dpis.
TEST(SurfaceLayout, CaptionFitSettlesOnTheLargestSizeThatClearsTheRing) {
  // Where the ink of a letter `ink` wide may start and end in a button `width` wide, centred
  // either way round, held or not; one clear pixel each side inside the ring's line.
  auto clear = [](int ink, int width, const FocusRing& ring) {
    const int first = (width - ink) / 2;
    const int last = (width - ink + 1) / 2 + ink - 1 + ring.pressed_shift_pixels;
    return first >= ring.left_inset_pixels + 2 && last <= width - ring.right_inset_pixels - 3;
  };
  // The last two where the left side binds: the ring further in there than the right one.
  const FocusRing rings[] = {{2, 3, 0}, {3, 3, 0}, {3, 3, 1}, {0, 0, 0},
                             {5, 4, 2}, {6, 0, 0}, {4, 1, 0}};
  for (const int dpi : {96, 120, 144, 168, 192, 240}) {
    for (const FocusRing& ring : rings) {
      for (const double share : {0.5, 0.55, 0.59, 0.62, 0.68, 0.75, 0.82, 0.9, 1.0, 1.06, 1.1, 1.23,
                                 1.3, 1.42, 1.58, 1.6}) {
        for (const int more : {0, 1, 3}) {
          for (const std::string_view widest : {"W", "D"}) {
            // "W" the widest; or "D", the first letter of a caption.
            auto ink = [&](std::string_view letter, int pixels) {
              const double wide = letter == widest ? 1.0 : letter == "O" ? 0.85 : 0.7;
              return static_cast<int>(std::lround(share * wide * pixels)) + more;
            };
            const Form form = make_form1(dpi);
            SurfaceLayout layout = fake_layout(form);
            const int design = layout.buttons().front().font.pixels;
            layout.fit_captions(ring, [&](std::string_view letter, const CaptionFont& font) {
              return ink(letter, font.pixels);
            });
            auto fits = [&](int pixels) {
              return std::all_of(
                  layout.buttons().begin(), layout.buttons().end(), [&](const ButtonLayout& b) {
                    return std::all_of(b.caption.begin(), b.caption.end(), [&](char letter) {
                      return letter == '\n' ||
                             clear(ink(std::string_view(&letter, 1), pixels), b.rect.width, ring);
                    });
                  });
            };
            const int settled = layout.buttons().front().font.pixels;
            const std::string where =
                std::to_string(dpi) + " dpi, ring " + std::to_string(ring.left_inset_pixels) +
                ", " + std::to_string(ring.right_inset_pixels) + ", held " +
                std::to_string(ring.pressed_shift_pixels) + ", share " + std::to_string(share) +
                " + " + std::to_string(more) + ", widest " + std::string(widest);
            ASSERT_GE(settled, 1) << where;
            ASSERT_LE(settled, design) << where;
            EXPECT_TRUE(settled == 1 || fits(settled)) << where << ": " << settled << " px";
            EXPECT_TRUE(settled == design || !fits(settled + 1))
                << where << ": " << settled + 1 << " px fits too";
          }
        }
      }
    }
  }
}

// The label is hidden at start: its font must cost the start nothing, and once it shows, the
// platform makes the font once, however often the surface is painted.
TEST(SurfaceLayout, LabelFontIsAskedForWhenTheLabelFirstShowsAndOnlyOnce) {
  Form form = make_form1(96);
  int asked = 0;
  const SurfaceLayout layout(form, [&asked](const Element& /*label*/) {
    ++asked;
    return fake_font(18);
  });
  EXPECT_TRUE(steps_of<TextStep>(layout.steps()).empty());
  EXPECT_EQ(asked, 0) << "asked for the font of a hidden label";

  form.element("Label1").set_visible(true);
  const std::vector<TextStep> first = steps_of<TextStep>(layout.steps());
  const std::vector<TextStep> again = steps_of<TextStep>(layout.steps());
  EXPECT_EQ(asked, 1);
  ASSERT_FALSE(first.empty());
  ASSERT_EQ(again.size(), first.size());
  EXPECT_EQ(again.front().baseline_y, first.front().baseline_y);
}

// A label that uses every appearance field the real one leaves at its default.
constexpr LabelAppearance kFramedLabel{.text_colour = 0x00FF00,
                                       .alignment = Alignment::right,
                                       .transparent_background = false,
                                       .border = BorderStyle::fixed_single,
                                       .word_wrap = false,
                                       .font = {.face = "Any",
                                                .size_points = 7.5F,
                                                .weight = 400,
                                                .underline = true,
                                                .strikethrough = true}};
constexpr std::array kFramedElements{
    ElementRecord{"Label1", "ab cd\r\nef", 150, 150, 1500, 300, true, std::nullopt, kFramedLabel,
                  "", ""},
};
constexpr FormDescription kFramed{.form = {.name = "Form1",
                                           .caption = "T",
                                           .client_width_twips = 3000,
                                           .client_height_twips = 3000},
                                  .elements = kFramedElements};

TEST(SurfaceLayout, OpaqueFramedRightAlignedLabelWithRules) {
  const Form form(kFramed, 96, blank_picture(1, 1));
  const std::vector<DrawStep> steps = fake_layout(form).steps();  // 10 px: 5 per byte
  // The label at (10, 10), 100 x 20: its background, its frame, then its text inside.
  const std::vector<FillStep> fills = steps_of<FillStep>(steps);
  ASSERT_GE(fills.size(), 6U);
  EXPECT_EQ(fills[1].rect, (PixelRect{10, 10, 100, 20}));
  EXPECT_FALSE(fills[1].colour);
  EXPECT_EQ(fills[2].rect, (PixelRect{10, 10, 100, 1}));
  EXPECT_EQ(fills[2].colour, Colour{0});
  const std::vector<TextStep> lines = steps_of<TextStep>(steps);
  // Inside the frame, 98 x 18, with no wrapping: "ab cd" stays whole, right-aligned; the
  // second line starts 10 pixels lower, inside, and the clip cuts it.
  ASSERT_EQ(lines.size(), 2U);
  EXPECT_EQ(lines[0].text, "ab cd");
  EXPECT_EQ(lines[0].x, 11 + 98 - 25);
  EXPECT_EQ(lines[0].baseline_y, 19);
  EXPECT_EQ(lines[0].clip, (PixelRect{11, 11, 98, 18}));
  EXPECT_EQ(lines[1].text, "ef");
  EXPECT_EQ(lines[1].baseline_y, 29);
  // Underline below the baseline and strike-through a third of the ascent above it, in the
  // text's colour and width; the second line's underline falls outside the label.
  std::vector<PixelRect> rules;
  for (const FillStep& fill : fills) {
    if (fill.colour == Colour{0x00FF00}) {
      rules.push_back(fill.rect);
    }
  }
  EXPECT_EQ(rules, (std::vector<PixelRect>{{84, 20, 25, 1}, {84, 17, 25, 1}, {99, 27, 10, 1}}));
}

// A description that breaks a rule does not compile: check_description names the rule in a
// static_assert. Each table breaks one.
constexpr ElementRecord element(std::string_view name, std::optional<int> focus_order,
                                Appearance appearance, std::string_view accessible_name = "") {
  return {name, "", 0, 0, 0, 0, true, focus_order, appearance, accessible_name, ""};
}
constexpr ElementRecord button(std::string_view name, std::optional<int> focus_order) {
  return element(name, focus_order, ButtonAppearance{});
}
constexpr std::array kNamedAlike{button("Command1", 0), button("Command1", 1)};
constexpr std::array kSameFocusOrder{button("Command1", 0), button("Command2", 0)};
constexpr std::array kImageWithFocus{button("Command1", 0),
                                     element("Image1", 1, ImageAppearance{}, "A chart")};
constexpr std::array kNamelessImage{element("Image1", std::nullopt, ImageAppearance{})};
constexpr std::array kUnnamed{button("", 0)};
constexpr std::array kKept{button("Command1", 0), button("Command2", std::nullopt),
                           element("Label1", 1, LabelAppearance{}),
                           element("Image1", std::nullopt, ImageAppearance{}, "A chart")};
static_assert(check_description({.form = {}, .elements = kNamedAlike}) ==
              "two elements have the same name");
static_assert(check_description({.form = {}, .elements = kSameFocusOrder}) ==
              "two elements have the same focus order");
static_assert(check_description({.form = {}, .elements = kImageWithFocus}) ==
              "an image has a focus order");
static_assert(check_description({.form = {}, .elements = kUnnamed}) == "an element has no name");
static_assert(check_description({.form = {}, .elements = kNamelessImage}) ==
              "an image has no accessible name");
static_assert(check_description({.form = {}, .elements = kKept}).empty());

// What an element does follows from its appearance alone: a label with a focus order takes
// no focus, a button without one neither, and only the image has a Top.
TEST(DescriptionCheck, TheAppearanceDecidesWhatAnElementDoes) {
  const FormDescription kept{.form = {}, .elements = kKept};
  Form form(kept, 96, blank_picture(1, 1));  // which keeps the description
  std::vector<std::string_view> focusable;
  for (const Element* e : form.focus_chain()) focusable.push_back(e->name());
  EXPECT_EQ(focusable, std::vector<std::string_view>{"Command1"});
  EXPECT_NO_THROW(form.element("Image1").set_top(15.0F));
  EXPECT_EQ(form.element("Image1").top(), 15.0F);
  for (const char* name : {"Command1", "Label1"}) {
    try {
      form.element(name).set_top(15.0F);
      ADD_FAILURE() << name << " took a Top";
    } catch (const RuntimeError& error) {
      EXPECT_EQ(error.number(), static_cast<int>(ErrorNumber::property_not_found)) << name;
    }
  }
}

TEST(Units, PointsToPixelsRoundsHalvesAwayFromZero) {
  struct Case {
    float points;
    int dpi;
    int pixels;
  };
  const Case cases[] = {{13.5F, 96, 18}, {13.5F, 120, 23}, {13.5F, 144, 27}, {13.5F, 192, 36},
                        {8.0F, 96, 11},  {8.0F, 120, 13},  {8.0F, 144, 16},  {0.0F, 96, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(points_to_pixels(c.points, c.dpi), c.pixels) << c.points << " pt at " << c.dpi;
  }
}

TEST(Centring, TheWholeWindowStandsInTheMiddleOfTheWorkArea) {
  struct Case {
    PixelRect work;
    PixelSize client;
    FrameInsets frame;
    PixelPoint origin;
  };
  const Case cases[] = {
      {{0, 0, 1000, 800}, {600, 400}, {}, {200, 200}},
      {{0, 0, 1000, 800}, {600, 400}, {4, 24, 4, 4}, {200, 210}},
      {{100, 30, 1000, 800}, {601, 401}, {1, 2, 3, 4}, {298, 228}},  // halves to the top-left
      {{0, 0, 500, 300}, {600, 400}, {}, {0, 0}},                    // too big: from the top-left
      {{100, 30, 500, 300}, {600, 400}, {}, {100, 30}},
      // A frame with no room beside the client area gives way; the client area stays inside.
      {{0, 0, 1280, 1024}, {688, 829}, {1280, 0, 0, 0}, {592, 97}},
      {{0, 0, 1280, 1024}, {688, 829}, {0, 0, 1280, 0}, {0, 97}},
      {{0, 0, 1280, 1024}, {688, 829}, {0, 0, 0, 1024}, {296, 0}},
      {{0, 24, 1280, 1000}, {688, 829}, {0, 900, 0, 0}, {296, 195}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(centred_client_origin(c.work, c.client, c.frame), c.origin);
  }
}

// The dpi changed: the window grows or shrinks about its centre, and stays in the work area.
TEST(Centring, AWindowOfANewSizeKeepsItsCentreInsideTheWorkArea) {
  constexpr PixelRect kWork{0, 30, 1280, 994};
  struct Case {
    PixelRect was;
    PixelSize now;
    PixelPoint origin;
  };
  const Case cases[] = {
      {{295, 300, 689, 391}, {1034, 587}, {122, 202}},  // 96 to 144 dpi in the middle
      {{122, 202, 1034, 587}, {689, 391}, {295, 300}},  // and back
      {{100, 100, 600, 400}, {603, 403}, {98, 98}},     // an odd change, and back
      {{98, 98, 603, 403}, {600, 400}, {100, 100}},
      {{0, 30, 689, 391}, {1034, 587}, {0, 30}},                     // at the corner: it stays in
      {{900, 800, 300, 200}, {600, 400}, {680, 624}},                // at the far corner
      {{-500, -900, 300, 200}, {300, 200}, {0, 30}},                 // lost above the screen
      {{10, 10, 300, 200}, {2000, 1500}, {0, 30}},                   // larger than the work area
      {{2147483000, 2147483000, 600, 400}, {300, 200}, {980, 824}},  // no overflow
  };
  for (const Case& c : cases) {
    EXPECT_EQ(recentred_origin(c.was, c.now, kWork), c.origin)
        << c.was.x << ", " << c.was.y << " " << c.now.width << " x " << c.now.height;
  }
}

// What other programs put in the window's properties is taken only when it fits the screen:
// the largest claim taken still centres without overflow.
TEST(Centring, FrameSizesOutsideTheScreenAreNoFrame) {
  constexpr PixelSize kScreen{1280, 1024};
  struct Case {
    std::array<std::int64_t, 4> left_right_top_bottom{};
    std::optional<FrameInsets> taken;
  };
  const Case cases[] = {
      {{1, 1, 21, 5}, FrameInsets{1, 21, 1, 5}},
      {{0, 0, 0, 0}, FrameInsets{}},
      {{1280, 0, 1024, 0}, FrameInsets{1280, 1024, 0, 0}},  // the screen itself
      {{640, 640, 512, 512}, FrameInsets{640, 512, 640, 512}},
      {{1280, 1280, 1024, 1024}, std::nullopt},  // together wider than the screen
      {{641, 640, 0, 0}, std::nullopt},
      {{0, 0, 512, 513}, std::nullopt},
      {{2147483647, 0, 2147483647, 0}, std::nullopt},
      {{0, 0, 0, 4294967295}, std::nullopt},  // -1 as the property's unsigned items read
      {{-1, 0, 0, 0}, std::nullopt},
      {{0, 1281, 0, 0}, std::nullopt},
      {{0, 0, 1025, 0}, std::nullopt},
      {{0, 0, 0, 1025}, std::nullopt},
      // One side below 0 is nonsense though the sum with the other is not.
      {{-1, 1, 0, 0}, std::nullopt},
      {{1, -1, 0, 0}, std::nullopt},
      {{0, 0, -1, 1}, std::nullopt},
      {{0, 0, 1, -1}, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto& [left, right, top, bottom] = c.left_right_top_bottom;
    EXPECT_EQ(checked_frame_insets(c.left_right_top_bottom, kScreen), c.taken)
        << left << ", " << right << ", " << top << ", " << bottom;
  }
  const FrameInsets widest = *checked_frame_insets({1280, 0, 1024, 0}, kScreen);
  // Outer 2280 x 1824: the frame overhangs, the client area stays on the screen.
  EXPECT_EQ(centred_client_origin({0, 0, 1280, 1024}, {1000, 800}, widest), (PixelPoint{280, 224}));
}

TEST(Centring, AWorkAreaOffTheScreenOrWithoutRoomIsTheWholeScreen) {
  constexpr PixelSize kScreen{1280, 1024};
  constexpr PixelRect kWholeScreen{0, 0, 1280, 1024};
  struct Case {
    PixelRect claimed;
    PixelRect taken;
  };
  const Case cases[] = {
      {{0, 24, 1280, 1000}, {0, 24, 1280, 1000}},
      {kWholeScreen, kWholeScreen},
      {{0, 0, 2147483647, 2147483647}, kWholeScreen},
      {{2147483000, 0, 1000, 1000}, kWholeScreen},  // its right edge would overflow
      {{-10, 0, 1280, 1024}, kWholeScreen},
      {{0, 0, 0, 1024}, kWholeScreen},
      {{0, 0, 1280, -5}, kWholeScreen},
      {{100, 100, 1181, 100}, kWholeScreen},
      {{100, 100, 1, 1}, {100, 100, 1, 1}},  // the smallest area that has room
      {{0, 0, 1280, 0}, kWholeScreen},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(checked_work_area(c.claimed, kScreen), c.taken)
        << c.claimed.x << ", " << c.claimed.y << ", " << c.claimed.width << ", "
        << c.claimed.height;
  }
}

// A work area is taken only where it holds the window, frame counted: a peer's corner of the
// screen too small for it would push the window off the screen.
TEST(Centring, AWorkAreaThatCannotHoldTheWindowGivesWayToTheScreen) {
  constexpr PixelSize kScreen{1280, 1024};
  constexpr PixelRect kWholeScreen{0, 0, 1280, 1024};
  struct Case {
    PixelRect claimed;
    PixelSize window;
    PixelRect taken;
  };
  const Case cases[] = {
      {{0, 24, 1280, 1000}, {1036, 608}, {0, 24, 1280, 1000}},
      {{0, 24, 1280, 1000}, {1280, 1000}, {0, 24, 1280, 1000}},  // exactly
      {{0, 24, 1280, 1000}, {1280, 1001}, kWholeScreen},
      {{1200, 1000, 80, 24}, {1036, 608}, kWholeScreen},
      {{1200, 1000, 80, 24}, {80, 24}, {1200, 1000, 80, 24}},
      {{0, 0, 2147483647, 1024}, {10, 10}, kWholeScreen},  // not on the screen at all
      {{0, 24, 1280, 1000}, {7000, 4000}, kWholeScreen},   // larger than the screen too
  };
  for (const Case& c : cases) {
    EXPECT_EQ(usable_work_area(c.claimed, kScreen, c.window), c.taken)
        << c.claimed.x << ", " << c.claimed.y << " " << c.window.width << " x " << c.window.height;
  }
}

// Centred as ever where the client area fits; where it does not, the frame starts at the work
// area's edge on that axis, the title bar on the screen.
TEST(Centring, AClientAreaLargerThanTheWorkAreaKeepsItsTitleBarOnIt) {
  constexpr FrameInsets kFrame{1, 20, 1, 1};
  struct Case {
    PixelRect work;
    PixelSize client;
    PixelPoint origin;
  };
  const Case cases[] = {
      {{0, 0, 1280, 1024}, {861, 489}, {209, 277}},  // as centred_client_origin
      {{0, 0, 1280, 1024}, {6892, 3931}, {1, 20}},
      {{0, 0, 1280, 1024}, {1722, 978}, {1, 32}},     // too wide only
      {{0, 0, 1280, 1024}, {1000, 1100}, {140, 20}},  // too tall only
      {{0, 24, 1280, 1000}, {6892, 3931}, {1, 44}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(placed_client_origin(c.work, c.client, kFrame), c.origin)
        << c.client.width << " x " << c.client.height;
  }
}

// The dpi changes while the window manager is still carrying out the program's last requests:
// whatever it reports meanwhile, the window ends where a fresh start puts it. Once the window
// has stood somewhere else for a while at its size, someone moved it, and its centre is kept
// from then on, through sizes that do not fit and back.
TEST(WindowPlace, EndsWhereAFreshStartPutsItUntilSomeoneMovesIt) {
  constexpr PixelSize kScreen{1280, 1024};
  constexpr PixelRect kWork{0, 0, 1280, 1024};
  constexpr FrameInsets kFrame{1, 20, 1, 1};
  using Clock = WindowPlace::Clock;
  const Clock::time_point start{};
  const auto ms = [&](int n) { return start + std::chrono::milliseconds(n); };
  const auto fresh = [&](PixelSize size) { return placed_client_origin(kWork, size, kFrame); };
  const PixelSize at96{689, 391};
  const PixelSize at120{861, 489};
  const PixelSize at144{1034, 587};
  const PixelSize at960{6892, 3931};

  // The reports of a storm of requests: older sizes, the new size at an old corner, places of
  // the window manager's own.
  WindowPlace storm;
  storm.asked({fresh(at96).x, fresh(at96).y, at96.width, at96.height}, start);
  EXPECT_EQ(storm.next({295, 326, 689, 391}, at144, kFrame, kWork, kScreen, ms(1)), fresh(at144));
  EXPECT_EQ(storm.next({295, 326, 1034, 587}, at96, kFrame, kWork, kScreen, ms(2)), fresh(at96));
  EXPECT_EQ(storm.next({116, 337, 689, 391}, at960, kFrame, kWork, kScreen, ms(3)), fresh(at960));
  EXPECT_EQ(storm.next({1, 191, 6892, 3931}, at120, kFrame, kWork, kScreen, ms(900)), fresh(at120));

  // Moved by the person, then the dpi changes some time later: about the new centre, and back.
  WindowPlace moved;
  moved.asked({fresh(at96).x, fresh(at96).y, at96.width, at96.height}, start);
  const PixelRect put{100, 200, at96.width, at96.height};
  const PixelPoint grown = moved.next(put, at144, kFrame, kWork, kScreen, ms(5000));
  EXPECT_EQ(grown, (PixelPoint{1, 102}));  // held inside the work area on the left
  EXPECT_EQ(moved.next({grown.x, grown.y, at144.width, at144.height}, at96, kFrame, kWork, kScreen,
                       ms(5100)),
            (PixelPoint{100, 200}));
  // Larger than the screen: its frame at the corner; back: where the person put it.
  EXPECT_EQ(moved.next(put, at960, kFrame, kWork, kScreen, ms(5200)), (PixelPoint{1, 20}));
  EXPECT_EQ(moved.next({1, 20, at960.width, at960.height}, at96, kFrame, kWork, kScreen, ms(9000)),
            (PixelPoint{100, 200}));

  // Standing where it was asked to, or centred where a fresh start puts it: not moved.
  WindowPlace kept;
  kept.asked({fresh(at96).x, fresh(at96).y, at96.width, at96.height}, start);
  EXPECT_EQ(kept.next({fresh(at96).x, fresh(at96).y, at96.width, at96.height}, at120, kFrame, kWork,
                      kScreen, ms(5000)),
            fresh(at120));
}

// A form without buttons has no captions to fit, and no letter is measured.
TEST(SurfaceLayout, AFormWithoutButtonsFitsNoCaption) {
  const Form form(kFramed, 96, blank_picture(1, 1));
  SurfaceLayout layout = fake_layout(form);
  ASSERT_TRUE(layout.buttons().empty());
  int asked = 0;
  layout.fit_captions({3, 3, 1}, [&](std::string_view, const CaptionFont&) {
    ++asked;
    return 1;
  });
  EXPECT_EQ(asked, 0);
  EXPECT_TRUE(layout.buttons().empty());
}

// A large font's rules: a twentieth of the line's height, not less than a pixel, the
// strike-through a third of the ascent above the baseline.
TEST(SurfaceLayout, RulesFollowTheFontsSize) {
  struct Case {
    float points;  // at 96 dpi, in the made-up font
    int ascent;    // four fifths of the pixels
    int rule;      // the line's height / 20
    int width;     // "ab": the pixels, half a letter
  };
  const Case cases[] = {
      {28.5F, 30, 1, 38},   // 38 px: a line 39 high
      {44.25F, 47, 3, 59},  // 59 px: a line 61 high
  };
  for (const Case& c : cases) {
    LabelAppearance appearance = kFramedLabel;
    appearance.font.size_points = c.points;
    appearance.alignment = Alignment::left;
    appearance.border = BorderStyle::none;
    const std::array elements{ElementRecord{"Label1", "ab", 150, 150, 2700, 2700, true,
                                            std::nullopt, appearance, "", ""}};
    const FormDescription description{.form = kFramed.form, .elements = elements};
    const Form form(description, 96, blank_picture(1, 1));  // which keeps the description
    const std::vector<DrawStep> steps = fake_layout(form).steps();
    const std::vector<TextStep> lines = steps_of<TextStep>(steps);
    ASSERT_EQ(lines.size(), 1U) << c.points;
    std::vector<PixelRect> rules;
    for (const FillStep& fill : steps_of<FillStep>(steps)) {
      if (fill.colour == Colour{0x00FF00}) {
        rules.push_back(fill.rect);
      }
    }
    const int baseline = lines[0].baseline_y;
    EXPECT_EQ(rules, (std::vector<PixelRect>{{10, baseline + c.rule, c.width, c.rule},
                                             {10, baseline - c.ascent / 3, c.width, c.rule}}))
        << c.points;
  }
}

// A caption longer than its label: only the lines that start inside it are laid out, so that
// a platform is never handed a line nobody can see.
constexpr std::array kOverfullElements{
    ElementRecord{"Label1", "a\r\nb\r\nc\r\nd", 150, 150, 1500, 300, true, std::nullopt,
                  kFramedLabel, "", ""},
};
constexpr FormDescription kOverfull{.form = kFramed.form, .elements = kOverfullElements};

TEST(SurfaceLayout, OnlyTheLinesThatStartInsideTheLabelAreLaidOut) {
  const Form form(kOverfull, 96, blank_picture(1, 1));
  const std::vector<TextStep> lines = steps_of<TextStep>(fake_layout(form).steps());
  // Inside the frame, rows 11 to 28, lines 10 pixels apart: the third would start at 31.
  ASSERT_EQ(lines.size(), 2U);
  EXPECT_EQ(lines[0].text, "a");
  EXPECT_EQ(lines[1].text, "b");
}

// A panel along the bottom or the right leaves a work area on the screen's top edge.
TEST(Centring, AWorkAreaOnTheScreensTopEdgeIsTaken) {
  constexpr PixelSize kScreen{1280, 1024};
  for (const PixelRect work : {PixelRect{0, 0, 1280, 1000}, PixelRect{0, 0, 1000, 1024}}) {
    EXPECT_EQ(checked_work_area(work, kScreen), work) << work.width << " x " << work.height;
  }
}

}  // namespace
}  // namespace tolvenar
