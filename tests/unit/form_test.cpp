// Element access, the live properties and the areas a presentation must repaint.
#include "runtime/form.h"
#include "fake_font.h"
#include "form1_measures.h"
#include "handlers/form1_handlers.h"
#include "runtime/accessibility.h"
#include "runtime/runtime_error.h"
#include "runtime/surface_layout.h"
#include "test_form.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tolvenar {
namespace {

using testing::fake_layout;
using testing::make_form1;

// At 96 dpi: the credits' rectangle, and the part of the chart's frame in the window at start.
PixelRect credits_rect() { return testing::form1_measures(96).credits; }
PixelRect frame_in_window() {
  const testing::Form1Measures& at = testing::form1_measures(96);
  return intersect(at.frame, {0, 0, at.client.width, at.client.height});
}

int error_number_of(auto&& action) {
  try {
    action();
  } catch (const RuntimeError& error) {
    return error.number();
  }
  return 0;
}

TEST(ElementAccess, StartsWithTheDescribedLiveProperties) {
  Form form = make_form1();
  EXPECT_EQ(form.element("Image1").top(), 120.0F);
  EXPECT_TRUE(form.element("Image1").visible());
  EXPECT_FALSE(form.element("Label1").visible());
  EXPECT_TRUE(form.take_damage().empty());
}

TEST(ElementAccess, ReturnsTheSameElementEachTime) {
  Form form = make_form1();
  form.element("Image1").set_top(-80.0F);
  EXPECT_EQ(&form.element("Image1"), &form.element("Image1"));
  EXPECT_EQ(form.element("Image1").top(), -80.0F);
}

TEST(ElementAccess, FailuresAreRuntimeErrorsNotCrashes) {
  Form form = make_form1();
  EXPECT_EQ(error_number_of([&] { form.element("Image2"); }), 424);
  EXPECT_EQ(error_number_of([&] { form.element(""); }), 424);
  EXPECT_EQ(error_number_of([&] { form.element("image1"); }), 424);  // names are exact
  EXPECT_EQ(error_number_of([&] { form.element("Label1").top(); }), 438);
  EXPECT_EQ(error_number_of([&] { form.element("Command1").set_top(0.0F); }), 438);
}

// The frame is 713 pixels tall in a client area 391 high (96 dpi): its damage is the part in
// the window.
TEST(Damage, NewTopReportsOldThenNewFrameInsideTheClientArea) {
  Form form = make_form1();
  form.element("Image1").set_top(220.0F);  // 14.67 pixels, drawn at 15
  EXPECT_EQ(form.take_damage(), (std::vector<PixelRect>{frame_in_window(), {8, 15, 646, 376}}));
  EXPECT_TRUE(form.take_damage().empty()) << "taking the damage drains it";

  form.element("Image1").set_top(20.0F);
  form.element("Image1").set_top(-80.0F);  // the frame's top 5 pixels above the window
  EXPECT_EQ(form.take_damage(),
            (std::vector<PixelRect>{
                {8, 15, 646, 376}, {8, 1, 646, 390}, {8, 1, 646, 390}, {8, 0, 646, 391}}));
}

TEST(Damage, VisibilityChangeReportsTheElementsRectangleOnce) {
  Form form = make_form1();
  form.element("Label1").set_visible(true);
  form.element("Label1").set_visible(true);  // no change, nothing to repaint
  form.element("Image1").set_visible(false);
  EXPECT_EQ(form.take_damage(), (std::vector<PixelRect>{credits_rect(), frame_in_window()}));
}

TEST(Damage, HiddenImageMovesWithoutRepaintAndShowsAtItsNewPlace) {
  Form form = make_form1();
  form.element("Image1").set_visible(false);
  form.take_damage();
  form.element("Image1").set_top(20.0F);
  EXPECT_TRUE(form.take_damage().empty());
  form.element("Image1").set_visible(true);
  EXPECT_EQ(form.take_damage(), (std::vector<PixelRect>{{8, 1, 646, 390}}));
}

// Far off screen, the new frame is in no part of the window: only the old one repaints.
TEST(Damage, UnrepresentableTopsStayFarOffScreenAndDamageNothingThere) {
  Form form = make_form1();
  form.element("Image1").set_top(std::numeric_limits<float>::infinity());
  EXPECT_EQ(form.pixel_rect(form.element("Image1")).y, kFarOffScreenPixels);
  EXPECT_EQ(form.pixel_rect(form.element("Image1")).height, 713);
  EXPECT_EQ(form.take_damage(), (std::vector<PixelRect>{frame_in_window()}));
  form.element("Image1").set_top(-std::numeric_limits<float>::infinity());
  EXPECT_TRUE(form.take_damage().empty()) << "from far below to far above the window";
}

// The dpi changes while the window is open, here with the made-up font; a letter's ink as
// wide as the font's size, "W" one pixel wider.

constexpr FocusRing kFakeRing{3, 3, 1};

int fake_ink_width(std::string_view letter, const CaptionFont& font) {
  return font.pixels + (letter == "W" ? 1 : 0);
}

void fit_fake_captions(SurfaceLayout& layout) { layout.fit_captions(kFakeRing, fake_ink_width); }

// What a presentation holds of the window: the dpi its label fonts were made at, its buttons'
// places and caption fonts, its client size, and what it last repainted. A fresh start's comes
// straight from the layout; a re-laid-out one only from what the core told it, so a step the
// core leaves out shows as a difference.
struct Presented {
  int label_fonts_dpi = 0;
  std::vector<std::string> buttons;
  PixelSize client;
  PixelRect repainted;
  friend bool operator==(const Presented&, const Presented&) = default;
};

std::string button_line(const ButtonLayout& button) {
  std::ostringstream out;
  out << button.element->name() << " " << button.rect.x << "," << button.rect.y << " "
      << button.rect.width << "x" << button.rect.height << " " << button.font.pixels << " px";
  return out.str();
}

Presented fresh_presentation(const Form& form, const SurfaceLayout& layout) {
  Presented shown{.label_fonts_dpi = form.dots_per_inch(),
                  .buttons = {},
                  .client = layout.client_size(),
                  .repainted = {0, 0, layout.client_size().width, layout.client_size().height}};
  for (const ButtonLayout& button : layout.buttons()) {
    shown.buttons.push_back(button_line(button));
  }
  return shown;
}

// A presentation that records the steps the core takes it through, in order.
class RecordingSteps final : public DpiChangeSteps {
 public:
  RecordingSteps(const Form& form, Presented shown) : form_(&form), shown_(std::move(shown)) {}

  void size_label_fonts() override {
    steps_.push_back("fonts");
    shown_.label_fonts_dpi = form_->dots_per_inch();
  }
  int caption_ink_width(std::string_view letter, const CaptionFont& font) override {
    if (steps_.empty() || steps_.back() != "ink") {
      steps_.push_back("ink");
    }
    return fake_ink_width(letter, font);
  }
  void move_buttons(const std::vector<ButtonLayout>& buttons) override {
    steps_.push_back("buttons");
    shown_.buttons.clear();
    for (const ButtonLayout& button : buttons) {
      shown_.buttons.push_back(button_line(button));
    }
  }
  void place_window(PixelSize client) override {
    steps_.push_back("window");
    shown_.client = client;
  }
  void repaint_all(const PixelRect& client, unsigned generation) override {
    steps_.push_back("repaint");
    shown_.repainted = client;
    generation_ = generation;
  }

  std::vector<std::string> take_steps() { return std::exchange(steps_, {}); }
  const Presented& shown() const { return shown_; }
  unsigned generation() const { return generation_; }

 private:
  const Form* form_;
  Presented shown_;
  std::vector<std::string> steps_;
  unsigned generation_ = 0;
};

std::ostream& operator<<(std::ostream& out, const PixelRect& r) {
  return out << "(" << r.x << ", " << r.y << ", " << r.width << " x " << r.height << ")";
}

// Everything the window shows and a screen reader reads, one line each, elements by name.
std::vector<std::string> everything_shown(const Form& form, const SurfaceLayout& layout,
                                          const AccessibleTree& tree) {
  std::vector<std::string> shown;
  auto line = [&shown](auto&&... parts) {
    std::ostringstream out;
    (out << ... << parts);
    shown.push_back(out.str());
  };
  line("client ", layout.client_size().width, " x ", layout.client_size().height);
  for (const Element& element : form.elements()) {
    line(element.name(), " at ", form.pixel_rect(element));
  }
  for (const ButtonLayout& button : layout.buttons()) {
    line("button ", button.element->name(), " ", button.rect, " caption ", button.caption, " in ",
         button.font.face, " ", button.font.size_points, " pt ", button.font.pixels, " px");
  }
  for (const DrawStep& step : layout.steps()) {
    if (const auto* fill = std::get_if<FillStep>(&step)) {
      line("fill ", fill->rect, " ", fill->colour ? std::to_string(*fill->colour) : "background");
    } else if (const auto* picture = std::get_if<PictureStep>(&step)) {
      line("picture ", picture->target, " from ", picture->source_x, ", ", picture->source_y);
    } else if (const auto* text = std::get_if<TextStep>(&step)) {
      line("text of ", text->label->name(), " '", text->text, "' at ", text->x, ", ",
           text->baseline_y, " clip ", text->clip);
    }
  }
  for (std::size_t i = 0; i < tree.size(); ++i) {
    const AccessibleNode node = tree.node(i);
    line("accessible ", node.name, " ", node.rect, " picture ",
         node.picture ? *node.picture : PixelRect{}, " showing ", node.state.showing);
  }
  return shown;
}

// One state of the window: the clicks that led there, as the handlers make them.
struct Clicks {
  const char* name;
  std::vector<void (*)(Form&)> handlers;
};

void click_through(Form& form, const Clicks& clicks) {
  for (auto* handler : clicks.handlers) {
    handler(form);
  }
}

TEST(DpiChange, ALiveWindowReLaidOutEqualsOneMadeAtTheNewDpi) {
  const Clicks clicked_states[] = {
      {"at start", {}},
      {"chart moved down three and up one",
       {Command2_Click, Command2_Click, Command2_Click, Command1_Click}},
      {"chart moved up, then the credits shown", {Command1_Click, Command1_Click, Command3_Click}},
      {"credits shown and hidden, chart moved down",
       {Command3_Click, Command3_Click, Command2_Click}},
  };
  for (const Clicks& clicks : clicked_states) {
    SCOPED_TRACE(clicks.name);
    Form form = make_form1(96);
    SurfaceLayout layout = fake_layout(form);
    fit_fake_captions(layout);
    AccessibleTree tree(form);
    tree.set_window_showing(true);
    click_through(form, clicks);
    (void)layout.steps();  // a shown label is laid out at 96 dpi
    (void)tree.take_changes();
    RecordingSteps presentation(form, fresh_presentation(form, layout));

    unsigned generation = layout.generation();
    for (const int dpi : {144, 96, 120, 144}) {
      SCOPED_TRACE(std::to_string(dpi) + " dpi");
      EXPECT_TRUE(change_dots_per_inch(form, layout, dpi, kFakeRing, presentation));
      EXPECT_EQ(presentation.take_steps(),
                (std::vector<std::string>{"fonts", "ink", "buttons", "window", "repaint"}))
          << "each step once, in order";
      EXPECT_GT(layout.generation(), generation);
      generation = layout.generation();
      EXPECT_EQ(presentation.generation(), generation);
      EXPECT_TRUE(form.take_damage().empty()) << "the repaint covers it all";
      // Every node's rectangle follows: the frame's and the buttons' sizes, the image's and
      // the label's places.
      const std::vector<AccessibleChange> moved = tree.take_changes();
      EXPECT_EQ(moved.size(), tree.size());
      for (const AccessibleChange& c : moved) {
        EXPECT_TRUE(c.moved()) << "node " << c.node;
        EXPECT_EQ(c.before, c.after) << "node " << c.node << ": only its bounds changed";
      }

      Form fresh = make_form1(dpi);
      SurfaceLayout fresh_layout = fake_layout(fresh);
      fit_fake_captions(fresh_layout);
      AccessibleTree fresh_tree(fresh);
      fresh_tree.set_window_showing(true);
      click_through(fresh, clicks);
      EXPECT_EQ(form.element("Image1").top(), fresh.element("Image1").top()) << "in twips";
      EXPECT_EQ(everything_shown(form, layout, tree),
                everything_shown(fresh, fresh_layout, fresh_tree));
      EXPECT_EQ(presentation.shown(), fresh_presentation(fresh, fresh_layout));
    }
  }
}

// The change comes from outside the program (the desktop's settings, another client): a
// resolution no screen has, or the one the window has already, leaves the window as it is.
TEST(DpiChange, AnUnsupportedOrUnchangedDpiChangesNothing) {
  Form form = make_form1(120);
  Command2_Click(form);
  SurfaceLayout layout = fake_layout(form);
  RecordingSteps presentation(form, fresh_presentation(form, layout));
  for (const int dpi : {120, 23, 961, 0, -96, 2147483647}) {
    EXPECT_FALSE(change_dots_per_inch(form, layout, dpi, kFakeRing, presentation)) << dpi;
    EXPECT_TRUE(presentation.take_steps().empty()) << dpi;
    EXPECT_EQ(form.dots_per_inch(), 120) << dpi;
  }
  EXPECT_EQ(layout.generation(), 0U);
  EXPECT_EQ(form.take_damage().size(), 2U) << "the click's damage is still there to repaint";
  EXPECT_TRUE(change_dots_per_inch(form, layout, 24, kFakeRing, presentation))
      << "the bounds themselves are taken";
  EXPECT_TRUE(change_dots_per_inch(form, layout, 960, kFakeRing, presentation));
}

}  // namespace
}  // namespace tolvenar
