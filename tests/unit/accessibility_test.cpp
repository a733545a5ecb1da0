// What a screen reader is told of Form1: the tree, and what changes after each event.
#include "runtime/accessibility.h"

#include "form1_description.h"
#include "form1_measures.h"
#include "handlers/form1_handlers.h"
#include "test_form.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace tolvenar {
namespace {

using testing::form1_measures;
using testing::kCreditsRead;
using testing::make_form1;

// What one node of the tree must look like. The rows of a table stand in tree order, since a row
// is matched to a node by its index alone.
struct NodeRow {
  AccessibleRole role;
  std::string_view name;
  std::string_view element;  // empty for the frame
  AccessibleState state;
  PixelRect rect;
};

// Compares the tree with the rows, one by one. The size is asserted first so that no index runs
// past either side; a mismatch there ends this helper only, and the calling test goes on. The
// node's picture rectangle is not compared here, so tests that care about it check it themselves.
void expect_tree(const AccessibleTree& tree, const std::vector<NodeRow>& expected) {
  ASSERT_EQ(tree.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const AccessibleNode node = tree.node(i);
    const NodeRow& want = expected[i];
    // Twelve characters are enough to tell the nodes apart and keep the long credits out of a
    // failure's trace.
    SCOPED_TRACE("node " + std::to_string(i) + " " + std::string(want.name.substr(0, 12)));
    EXPECT_EQ(node.role, want.role);
    EXPECT_EQ(node.name, want.name);
    // The frame stands for the window and has a null element, so it is mapped to the empty name
    // before anything is dereferenced.
    EXPECT_EQ(node.element == nullptr ? std::string_view() : node.element->name(), want.element);
    EXPECT_EQ(node.state, want.state);
    EXPECT_EQ(node.rect, want.rect);
  }
}

// States shared by the tables below. A flag that is not named keeps its default, which is why the
// frame and the chart, neither of them focusable, can both use kShown.
constexpr AccessibleState kShownButton{
    .visible = true, .showing = true, .focusable = true, .focused = false};
constexpr AccessibleState kFocusedButton{
    .visible = true, .showing = true, .focusable = true, .focused = true};
constexpr AccessibleState kShown{.visible = true, .showing = true};
constexpr AccessibleState kHidden{};

TEST(AccessibleTree, Form1OnScreenWithTheFocusOnUp) {
  const Form form = make_form1();
  AccessibleTree tree(form);
  tree.set_window_showing(true);
  tree.set_focus(&form.element("Command1"));
  // Buttons first, in Tab's order, read as words; the credits' whole text; the chart by the
  // name of its own. Rectangles at 96 dpi, the chart's frame reaching below the window.
  const auto& at = form1_measures(96);
  const PixelRect client{0, 0, at.client.width, at.client.height};
  expect_tree(tree,
              {
                  {AccessibleRole::frame, "Tolvenar", "", kShown, client},
                  {AccessibleRole::push_button, "UP", "Command1", kFocusedButton, at.up},
                  {AccessibleRole::push_button, "DOWN", "Command2", kShownButton, at.down},
                  {AccessibleRole::push_button, "NFO", "Command3", kShownButton, at.nfo},
                  {AccessibleRole::label, kCreditsRead, "Label1", kHidden, at.credits},
                  {AccessibleRole::image, "Road chart of Port Halvern", "Image1", kShown, at.frame},
              });
  EXPECT_EQ(tree.node(5).picture, at.picture);
  EXPECT_FALSE(tree.node(4).picture);
  EXPECT_EQ(tree.index_of(form.element("Image1")), 5U);
  EXPECT_EQ(tree.index_of(form.element("Command3")), 3U);
}

TEST(AccessibleTree, RectanglesFollowTheDpiAndThePictureKeepsItsSize) {
  for (const testing::Form1Measures& at : testing::kForm1Measures) {
    SCOPED_TRACE(std::to_string(at.dpi) + " dpi");
    const Form at_dpi = make_form1(at.dpi);
    const AccessibleTree tree(at_dpi);
    EXPECT_EQ(tree.node(AccessibleTree::kFrame).rect,
              (PixelRect{0, 0, at.client.width, at.client.height}));
    const PixelRect in_tree_order[] = {at.up, at.down, at.nfo, at.credits, at.frame};
    for (std::size_t i = 0; i < std::size(in_tree_order); ++i) {
      EXPECT_EQ(tree.node(i + 1).rect, in_tree_order[i]) << "node " << i + 1;
    }
    EXPECT_EQ(tree.node(tree.index_of(at_dpi.element("Image1"))).picture, at.picture);
  }
  const Form form = make_form1(120);
  const AccessibleTree tree(form);
  // Not on screen until the presentation says so: nothing shows, though all but the label
  // are visible.
  EXPECT_EQ(tree.node(AccessibleTree::kFrame).state, (AccessibleState{.visible = true}));
  EXPECT_EQ(tree.node(1).state, (AccessibleState{.visible = true, .focusable = true}));
}

TEST(AccessibleTree, LineBreaksOfEveryFormReadAsOne) {
  const auto read = [](std::string_view caption) {
    return accessible_name(
        {"Label1", caption, 0, 0, 0, 0, true, std::nullopt, LabelAppearance{}, "", ""});
  };
  EXPECT_EQ(read("a\r\n\r\nb"), "a\n\nb");
  EXPECT_EQ(read("a\rb\nc\r"), "a\nb\nc\n");
  EXPECT_EQ(read(""), "");
  EXPECT_EQ(accessible_name(
                {"Image1", "", 0, 0, 0, 0, true, std::nullopt, ImageAppearance{}, "A chart", ""}),
            "A chart");
}

// One step of a session and the changes it must report, in the order given.
struct Step {
  const char* what;
  // Gets both objects because window and focus events go to the tree, while clicks act on the form
  // alone and the tree has to notice them.
  std::function<void(Form&, AccessibleTree&)> act;
  std::vector<AccessibleChange> changes;
};

// Builds an expected change. Without moved_from the node stayed where it was; with it, equal
// states before and after mean a move and nothing else.
AccessibleChange change(std::size_t node, AccessibleState before, AccessibleState after,
                        std::optional<PixelRect> moved_from = std::nullopt) {
  return {.node = node, .before = before, .after = after, .moved_from = moved_from};
}

// The same, with a new description told.
AccessibleChange described(AccessibleChange change) {
  change.description_changed = true;
  return change;
}

// A pointer, as set_focus takes one: null there means that no element has the focus.
const Element* element(Form& form, std::string_view name) { return &form.element(name); }

std::string flags(const AccessibleState& s) {
  return std::string(s.visible ? "v" : "-") + (s.showing ? "s" : "-") + (s.focusable ? "f" : "-") +
         (s.focused ? "F" : "-");
}

}  // namespace

// Read in a failure as "node 5: vs-- -> v--- moved from (8, 8)".
void PrintTo(const AccessibleChange& c, std::ostream* out) {
  *out << "node " << c.node << ": " << flags(c.before) << " -> " << flags(c.after);
  if (c.moved_from) {
    *out << " moved from (" << c.moved_from->x << ", " << c.moved_from->y << ")";
  }
  if (c.description_changed) {
    *out << " described anew";
  }
}

namespace {

TEST(AccessibleChanges, EachEventReportsWhatItChanged) {
  constexpr AccessibleState kOffButton{.visible = true, .focusable = true};
  constexpr AccessibleState kOff{.visible = true};
  const std::vector<Step> steps = {
      {"nothing yet", [](Form&, AccessibleTree&) {}, {}},
      {"the window maps",
       [](Form&, AccessibleTree& t) { t.set_window_showing(true); },
       {change(0, kOff, kShown), change(1, kOffButton, kShownButton),
        change(2, kOffButton, kShownButton), change(3, kOffButton, kShownButton),
        change(5, kOff, kShown)}},
      {"the focus goes to UP",
       [](Form& f, AccessibleTree& t) { t.set_focus(element(f, "Command1")); },
       {change(1, kShownButton, kFocusedButton)}},
      {"Tab to DOWN: the loss first",
       [](Form& f, AccessibleTree& t) { t.set_focus(element(f, "Command2")); },
       {change(1, kFocusedButton, kShownButton), change(2, kShownButton, kFocusedButton)}},
      {"Tab to NFO",
       [](Form& f, AccessibleTree& t) { t.set_focus(element(f, "Command3")); },
       {change(2, kFocusedButton, kShownButton), change(3, kShownButton, kFocusedButton)}},
      {"Tab round to UP: the loss first though it comes later in the tree",
       [](Form& f, AccessibleTree& t) { t.set_focus(element(f, "Command1")); },
       {change(3, kFocusedButton, kShownButton), change(1, kShownButton, kFocusedButton)}},
      // The focused button tells what each click changed; the chart's description, where it
      // now stands.
      {"DOWN moves the chart 7 pixels down",
       [](Form& f, AccessibleTree&) { Command2_Click(f); },
       {described(change(1, kFocusedButton, kFocusedButton)),
        described(change(5, kShown, kShown, form1_measures(96).frame))}},
      {"NFO shows the credits and hides the chart",
       [](Form& f, AccessibleTree&) { Command3_Click(f); },
       {described(change(1, kFocusedButton, kFocusedButton)), change(4, kHidden, kShown),
        change(5, kShown, kHidden)}},
      {"UP in the info view moves the hidden chart",
       [](Form& f, AccessibleTree&) { Command1_Click(f); },
       {described(change(1, kFocusedButton, kFocusedButton)),
        described(change(5, kHidden, kHidden, PixelRect{8, 15, 646, 713}))}},
      {"NFO again: the chart back, at its new place, which it had",
       [](Form& f, AccessibleTree&) { Command3_Click(f); },
       {described(change(1, kFocusedButton, kFocusedButton)), change(4, kShown, kHidden),
        change(5, kHidden, kShown)}},
      {"the focus leaves the window, and its button's news with it",
       [](Form&, AccessibleTree& t) { t.set_focus(nullptr); },
       {described(change(1, kFocusedButton, kShownButton))}},
      {"the window is minimised",
       [](Form&, AccessibleTree& t) { t.set_window_showing(false); },
       {change(0, kShown, kOff), change(1, kShownButton, kOffButton),
        change(2, kShownButton, kOffButton), change(3, kShownButton, kOffButton),
        change(5, kShown, kOff)}},
      {"and restored",
       [](Form&, AccessibleTree& t) { t.set_window_showing(true); },
       {change(0, kOff, kShown), change(1, kOffButton, kShownButton),
        change(2, kOffButton, kShownButton), change(3, kOffButton, kShownButton),
        change(5, kOff, kShown)}},
      // 109 UP clicks put the frame's bottom at -6 pixels, wholly above the window: still
      // visible, no longer showing. Taken together, they are one change.
      {"the chart slides out of view",
       [](Form& f, AccessibleTree&) {
         for (int i = 0; i < 109; ++i) {
           Command1_Click(f);
         }
       },
       {described(change(5, kShown, kOff, form1_measures(96).frame))}},
  };
  Form form = make_form1();
  AccessibleTree tree(form);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act(form, tree);
    EXPECT_EQ(tree.take_changes(), step.changes);
    EXPECT_TRUE(tree.take_changes().empty()) << "taking the changes drains them";
  }
  const PixelRect chart = tree.node(tree.index_of(form.element("Image1"))).rect;
  EXPECT_EQ(chart.y + chart.height, -6);
}

// What a reader hears on the button it is on after each click, and what the chart's own
// description says of the part in view: at 96 dpi the window shows 391 rows, the picture's
// first at 9 at start and about 7 lower after each DOWN.
TEST(AccessibleChanges, TheFocusedButtonTellsWhatAClickChanged) {
  const std::string chart = "Road chart of Port Halvern, ";
  const std::string credits =
      "Port Halvern - tolvenar\n"
      "This chart was created by the web site maps.example.org and I just publish it for all.\n"
      "Program by Kellan Software -=Mira Kellan alias Tolvo=-\n"
      "mira.kellan@example.org or tolvo@example.com";
  struct Case {
    const char* what;
    std::function<void(Form&, AccessibleTree&)> act;
    std::size_t focused;  // the node whose description is the news; 0 for none
    std::string news;     // what it says
    std::string in_view;  // the end of the chart's description
  };
  const auto click = [](void (*handler)(Form&), int times = 1) {
    return [handler, times](Form& f, AccessibleTree&) {
      for (int i = 0; i < times; ++i) {
        handler(f);
      }
    };
  };
  const auto focus = [](const char* name) {
    return [name](Form& f, AccessibleTree& t) { t.set_focus(&f.element(name)); };
  };
  const std::vector<Case> cases = {
      {"at start", [](Form&, AccessibleTree&) {}, 1, "", "Rows 1 to 382 of 711 in view."},
      {"DOWN", click(Command2_Click), 1, chart + "rows 1 to 375 of 711 in view",
       "Rows 1 to 375 of 711 in view."},
      {"Tab to DOWN: the news stays with UP, and goes", focus("Command2"), 2, "",
       "Rows 1 to 375 of 711 in view."},
      {"DOWN again", click(Command2_Click), 2, chart + "rows 1 to 369 of 711 in view",
       "Rows 1 to 369 of 711 in view."},
      {"to NFO", focus("Command3"), 3, "", "Rows 1 to 369 of 711 in view."},
      {"NFO: the credits, blank lines left out", click(Command3_Click), 3, credits,
       "Rows 1 to 369 of 711 in view."},
      {"UP under the credits", click(Command1_Click), 3,
       chart + "hidden; when shown, rows 1 to 375 of 711 in view", "Rows 1 to 375 of 711 in view."},
      {"NFO again: the chart", click(Command3_Click), 3, chart + "rows 1 to 375 of 711 in view",
       "Rows 1 to 375 of 711 in view."},
      {"UP until the top rows leave", click(Command1_Click, 12), 3,
       chart + "rows 65 to 455 of 711 in view", "Rows 65 to 455 of 711 in view."},
      {"UP until the last row leaves", click(Command1_Click, 100), 3,
       chart + "out of the window, above it", "Out of the window, above it."},
      {"UP once more: nothing changed, nothing new", click(Command1_Click), 3,
       chart + "out of the window, above it", "Out of the window, above it."},
      {"DOWN until it has gone below", click(Command2_Click, 180), 3,
       chart + "out of the window, below it", "Out of the window, below it."},
      {"the window loses the focus", [](Form&, AccessibleTree& t) { t.set_focus(nullptr); }, 0, "",
       "Out of the window, below it."},
      {"a click then reaches no reader", click(Command3_Click), 0, "",
       "Out of the window, below it."},
  };
  Form form = make_form1();
  AccessibleTree tree(form);
  tree.set_window_showing(true);
  tree.set_focus(&form.element("Command1"));
  (void)tree.take_changes();
  const std::string legend(kImage1Description);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.act(form, tree);
    (void)tree.take_changes();
    for (std::size_t i = 1; i <= 4; ++i) {
      EXPECT_EQ(tree.description(i), i == c.focused ? c.news : "") << "node " << i;
    }
    EXPECT_EQ(tree.description(5), legend + " " + c.in_view);
  }
  EXPECT_EQ(tree.description(AccessibleTree::kFrame), "");
}

TEST(AccessibleChanges, KindsNameTheTransitions) {
  const AccessibleChange shown = change(4, kHidden, kShown);
  EXPECT_FALSE(shown.moved() || shown.focus_gained());
  const AccessibleChange lost = change(1, kFocusedButton, kShownButton, PixelRect{});
  EXPECT_TRUE(lost.moved());
  EXPECT_FALSE(lost.focus_gained());
  EXPECT_TRUE(change(1, kShownButton, kFocusedButton).focus_gained());
}

}  // namespace
}  // namespace tolvenar
