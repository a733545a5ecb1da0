// The window description keeps its names, its rules and the places that depend on one
// another, and every rectangle converts to the pixels the layout relies on.
#include "form1_description.h"
#include "form1_measures.h"
#include "runtime/runtime_error.h"
#include "runtime/units.h"
#include "test_form.h"

#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvenar {
namespace {

using testing::make_form1;

// The record of the element named `name`; the test fails where there is none.
const ElementRecord& record(std::string_view name) {
  // Names are matched exactly and the first match wins; the reference returned points at the
  // description's own record, not at a copy.
  for (const ElementRecord& element : kForm1.elements) {
    if (element.name == name) return element;
  }
  // This marks the test as failed but does not stop it, so the caller still needs a record to
  // read.
  ADD_FAILURE() << "no element named " << name;
  // Static, because the function returns a reference and a local record would be gone by the time
  // the caller reads it.
  static const ElementRecord kNone{};
  return kNone;
}

// A fourth button given the number the label carries breaks a rule, and the failure says
// which and where: the static_assert beside a description shows both in its message.
constexpr std::array kFourthButtonAtThree{
    kForm1Elements[0],
    kForm1Elements[1],
    kForm1Elements[2],
    kForm1Elements[3],
    kForm1Elements[4],
    ElementRecord{"Command4", "X", 9960, 5880, 255, 600, true, 3, ButtonAppearance{}, "", ""}};
// The real form's record is reused and just the element list differs, so the shared focus order is
// what the check has to find. It runs at compile time, and a wrong result stops the build before
// any test runs.
constexpr DescriptionFault kFourthButtonFault =
    description_fault({.form = kForm1.form, .elements = kFourthButtonAtThree});
static_assert(kFourthButtonFault.rule == "two elements have the same focus order");
// Command4 comes last in the array, so the fault names the later of the two elements that share
// the number 3, not the label that had it first.
static_assert(kFourthButtonFault.element == "Command4");
// Two empty strings are how description_fault says that no rule is broken.
static_assert(description_fault(kForm1).rule.empty() && description_fault(kForm1).element.empty());

// This and bottom_of give the edge just past the element, so comparing it with a neighbour's near
// edge by "less or equal" lets the two touch but not overlap.
int right_of(const ElementRecord& e) { return e.left_twips + e.width_twips; }
int bottom_of(const ElementRecord& e) { return e.top_twips + e.height_twips; }

TEST(Form1Description, AFixedWindowThatCanBeMinimisedButNotMaximised) {
  const FormRecord& form = kForm1.form;
  EXPECT_EQ(form.name, "Form1");
  EXPECT_EQ(form.caption, "Tolvenar");
  EXPECT_EQ(form.border, BorderStyle::fixed_single);
  EXPECT_TRUE(form.control_box);
  EXPECT_TRUE(form.minimise_box);
  EXPECT_FALSE(form.maximise_box);
}

// The names the handlers and the platforms look elements up by, each of its kind.
TEST(Form1Description, FiveElementsByTheirNamesAndKinds) {
  struct Named {
    std::string_view name;
    ElementKind kind;
    std::string_view caption;
  };
  const Named named[] = {
      {"Command1", ElementKind::button, "UP"},  {"Command2", ElementKind::button, "DOWN"},
      {"Command3", ElementKind::button, "NFO"}, {"Label1", ElementKind::label, kInfoText},
      {"Image1", ElementKind::image, ""},
  };
  // The lookups below would all succeed with a sixth element present, so the count is checked
  // apart from them.
  EXPECT_EQ(kForm1.elements.size(), std::size(named));
  for (const Named& want : named) {
    SCOPED_TRACE(std::string(want.name));
    const ElementRecord& got = record(want.name);
    // The kind is worked out from the appearance a record holds, so giving an element another
    // appearance changes its kind.
    EXPECT_EQ(kind_of(got.appearance), want.kind);
    EXPECT_EQ(got.caption, want.caption);
  }
  EXPECT_FALSE(record("Image1").accessible_name.empty()) << "a painted chart a reader can name";
}

// The keyboard walks UP, DOWN, NFO, then the label; the chart takes no focus.
TEST(Form1Description, FocusOrderIsUpDownNfoThenTheLabel) {
  EXPECT_EQ(record("Command1").focus_order, 0);
  EXPECT_EQ(record("Command2").focus_order, 1);
  EXPECT_EQ(record("Command3").focus_order, 2);
  EXPECT_EQ(record("Label1").focus_order, 3);
  // An empty optional, not a special number, marks an element that has no place in the order.
  EXPECT_EQ(record("Image1").focus_order, std::nullopt);
}

// The places that depend on one another: one column of buttons down the right edge, inside
// the window, UP above NFO above DOWN; the chart beside them, taller than the window; the
// credits over the chart, hidden while it shows.
TEST(Form1Description, ButtonsInOneColumnBesideAChartTallerThanTheWindow) {
  const FormRecord& form = kForm1.form;
  const ElementRecord& up = record("Command1");
  const ElementRecord& down = record("Command2");
  const ElementRecord& nfo = record("Command3");
  // With the same left edge and width as UP, these two share its right edge as well, so the single
  // check of right_of(up) against the window covers the whole column.
  for (const ElementRecord* button : {&down, &nfo}) {
    EXPECT_EQ(button->left_twips, up.left_twips) << button->name;
    EXPECT_EQ(button->width_twips, up.width_twips) << button->name;
  }
  EXPECT_LE(right_of(up), form.client_width_twips);
  // From here the checks form a chain from the window's top to its bottom: each button must end no
  // lower than the next one starts, so together they prove both the order and the fit.
  EXPECT_GE(up.top_twips, 0);
  EXPECT_LE(bottom_of(up), nfo.top_twips);
  EXPECT_LE(bottom_of(nfo), down.top_twips);
  EXPECT_LE(bottom_of(down), form.client_height_twips);

  const ElementRecord& chart = record("Image1");
  EXPECT_TRUE(chart.visible);
  EXPECT_LE(right_of(chart), up.left_twips) << "the chart runs under the buttons";
  // Strictly greater, since a chart that ended exactly at the window's edge would have no hidden
  // part to bring into view.
  EXPECT_GT(bottom_of(chart), form.client_height_twips) << "nothing to slide";

  const ElementRecord& credits = record("Label1");
  EXPECT_FALSE(credits.visible) << "the chart view is the one at start";
  EXPECT_GE(credits.left_twips, chart.left_twips);
  EXPECT_LE(right_of(credits), right_of(chart));
  // The bottom is held to the window and not to the chart, because the chart's own bottom lies
  // below the window and would let credits run out of sight.
  EXPECT_LE(bottom_of(credits), form.client_height_twips) << "credits cut off by the window";
}

// Red, bold, centred and wrapped over the chart's background, in the classic face.
TEST(Form1Description, CreditsAreRedBoldCentredAndWrapped) {
  // std::get throws if Label1 holds another kind of appearance, which fails the test here before
  // any property is read.
  const auto& label = std::get<LabelAppearance>(record("Label1").appearance);
  // Each channel is read through its own function, so the test does not depend on how the colour
  // packs them.
  EXPECT_EQ(colour_red(label.text_colour), 255);
  EXPECT_EQ(colour_green(label.text_colour), 0);
  EXPECT_EQ(colour_blue(label.text_colour), 0);
  EXPECT_EQ(label.alignment, Alignment::centre);
  EXPECT_TRUE(label.transparent_background);
  EXPECT_EQ(label.border, BorderStyle::none);
  EXPECT_TRUE(label.word_wrap);
  EXPECT_EQ(label.font.face, "MS Sans Serif");
  // 700 is bold on the usual weight scale, where 400 is regular; heavier weights pass too.
  EXPECT_GE(label.font.weight, 700);
  EXPECT_FALSE(label.font.italic || label.font.underline || label.font.strikethrough);

  EXPECT_EQ(std::get<ImageAppearance>(record("Image1").appearance).border,
            BorderStyle::fixed_single);
}

// Cuts the text at each separator and keeps empty parts, so n separators give n + 1 parts: "a or
// b" cut at " or " gives "a" and "b", and text without a separator comes back whole. The parts are
// views into the caller's text and must not outlive it. The separator must not be empty: it would
// be found at 0 again and again, and the loop would not end.
std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> parts;
  for (std::size_t at = text.find(separator); at != std::string_view::npos;
       at = text.find(separator)) {
    parts.push_back(text.substr(0, at));
    text.remove_prefix(at + separator.size());
  }
  parts.push_back(text);
  return parts;
}

TEST(Form1Description, InfoTextIsFourParagraphsInTheirForm) {
  const std::vector<std::string_view> paragraphs = split(kInfoText, "\r\n\r\n");
  // An assertion that stops the test, because the lines below index paragraphs 0 to 3.
  ASSERT_EQ(paragraphs.size(), 4U);
  for (std::string_view p : paragraphs) {
    EXPECT_FALSE(p.empty());
    // Catches a stray break that the split leaves behind: three line breaks in a row are cut after
    // the second, and the third would open the next paragraph. Four in a row give an empty
    // paragraph, which the check above catches.
    EXPECT_EQ(p.find_first_of("\r\n"), std::string_view::npos) << p;
  }
  EXPECT_TRUE(paragraphs[0].ends_with(" - tolvenar"));
  // The suffix alone would satisfy ends_with, so the length shows that some text stands before it.
  EXPECT_GT(paragraphs[0].size(), std::string_view(" - tolvenar").size());
  EXPECT_TRUE(paragraphs[1].ends_with(" and I just publish it for all."));
  EXPECT_NE(paragraphs[1].find("example.org"), std::string_view::npos);
  EXPECT_TRUE(paragraphs[2].starts_with("Program by "));
  EXPECT_NE(paragraphs[2].find(" -="), std::string_view::npos);
  EXPECT_TRUE(paragraphs[2].ends_with("=-"));
  const std::vector<std::string_view> addresses = split(paragraphs[3], " or ");
  ASSERT_EQ(addresses.size(), 2U);
  for (std::string_view address : addresses) {
    EXPECT_TRUE(address.ends_with("@example.org") || address.ends_with("@example.com")) << address;
  }
}

TEST(TwipsToPixels, RoundsHalvesAwayFromZeroAndClampsTheUnrepresentable) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  struct Case {
    float twips;
    int dpi;
    int pixels;
  };
  // Pixels are twips times dpi over 1440, so a pixel is 15 twips at 96 dpi and 12 at 120: 5865 /
  // 12 = 488.75 gives 489, and -80 / 15 = -5.33 gives -5. Infinities and huge values stop at the
  // far-off-screen limit of their sign, and NaN, which has no place of its own, goes to the
  // negative one. Converting such floats straight to int would be undefined behaviour.
  const Case cases[] = {
      {120.0F, 96, 8},
      {100.0F, 96, 7},  // 6.67 rounds up
      {-80.0F, 96, -5},
      {112.5F, 96, 8},  // 7.5: half away from zero
      {-112.5F, 96, -8},
      {2055.0F, 120, 171},  // 171.25
      {5865.0F, 120, 489},  // 488.75
      {0.0F, 144, 0},
      {kInf, 96, kFarOffScreenPixels},
      {-kInf, 96, -kFarOffScreenPixels},
      {FLT_MAX, 96, kFarOffScreenPixels},
      {-FLT_MAX, 96, -kFarOffScreenPixels},
      {std::nanf(""), 96, -kFarOffScreenPixels},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(twips_to_pixels(c.twips, c.dpi), c.pixels) << c.twips << " twips at " << c.dpi;
  }
}

class Form1Layout : public ::testing::TestWithParam<testing::Form1Measures> {};

// Each row of measures holds a dpi and the pixel rectangles expected at it, so supporting another
// resolution here means adding a row, not a test.
TEST_P(Form1Layout, RectanglesConvertAtTheScreensDpi) {
  const testing::Form1Measures& want = GetParam();
  const Form form = make_form1(want.dpi);
  EXPECT_EQ(form.client_size(), want.client);
  EXPECT_EQ(form.pixel_rect(form.element("Command1")), want.up);
  EXPECT_EQ(form.pixel_rect(form.element("Command2")), want.down);
  EXPECT_EQ(form.pixel_rect(form.element("Command3")), want.nfo);
  EXPECT_EQ(form.pixel_rect(form.element("Label1")), want.credits);
  EXPECT_EQ(form.pixel_rect(form.element("Image1")), want.frame);
}

// The dpi alone makes the name, such as "96dpi", so no two rows may share one: GoogleTest rejects
// duplicate names.
INSTANTIATE_TEST_SUITE_P(Dpi, Form1Layout, ::testing::ValuesIn(testing::kForm1Measures),
                         [](const auto& test) { return std::to_string(test.param.dpi) + "dpi"; });

TEST(Form1Layout, FrameFollowsThePictureNotTheDescribedSize) {
  const Form form(kForm1, 96, testing::blank_picture(2, 3));
  // The 2 x 3 picture gains a one-pixel border on each side, giving 4 x 5, and 120 twips at 96 dpi
  // put the frame's top at 8.
  EXPECT_EQ(form.pixel_rect(form.element("Image1")), (PixelRect{8, 8, 4, 5}));
}

TEST(Form1Layout, FocusWalksUpDownNfo) {
  const Form form = make_form1();
  std::vector<std::string_view> names;
  for (const Element* e : form.focus_chain()) {
    names.push_back(e->name());
  }
  // Label1 has focus order 3 in the description, yet it is not in the chain of a newly made form,
  // where it is hidden.
  EXPECT_EQ(names, (std::vector<std::string_view>{"Command1", "Command2", "Command3"}));
}

}  // namespace
}  // namespace tolvenar
