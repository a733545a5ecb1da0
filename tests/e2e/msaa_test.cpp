// What a screen reader finds in the Windows program: an MSAA client of our own, run under
// Wine beside the program (same prefix, same display), reads the window's objects, presses
// NFO through its default action and follows the focus, as a screen reader does from its
// own process. The screen must then show what a mouse click shows. Needs --launcher=wine
// and TOLVENAR_MSAA_CLIENT naming the client's executable; the Windows build runs it so.
#include <gtest/gtest.h>

#include "form1_project.h"
#include "form1_screen.h"
#include "input.h"
#include "launcher.h"
#include "model_host.h"
#include "runtime/accessibility.h"
#include "runtime/runtime.h"
#include "wait.h"
#include "wine_launcher.h"
#include "x_session.h"
#include "x_window.h"

// After gtest: Xlib's macros would break its headers.
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace tolvenar::testing {
namespace {

constexpr int kDpi = 96;
// A Wine program's start on a warm prefix takes a second or two; a loaded machine, more.
constexpr auto kClientTimeout = std::chrono::milliseconds(60000);
// A watching client gives up after 10 s, and then prints what it saw.
constexpr auto kWatchTimeout = std::chrono::milliseconds(15000);

// One object as the client prints it.
struct ObjectLine {
  std::string what;  // client, childN, or control (a button's own window)
  std::string name;
  std::string role;
  std::string states;
  std::string action;
  std::string location;  // left,top,width,height in screen pixels
  friend bool operator==(const ObjectLine&, const ObjectLine&) = default;
};

std::ostream& operator<<(std::ostream& out, const ObjectLine& line) {
  return out << line.what << " '" << line.name << "' " << line.role << " [" << line.states << "] "
             << line.action << " @" << line.location;
}

std::vector<ObjectLine> parse_objects(const std::string& text) {
  std::vector<ObjectLine> lines;
  std::istringstream in(text);
  std::string row;
  while (std::getline(in, row)) {
    std::vector<std::string> fields;
    std::istringstream cells(row);
    std::string cell;
    while (std::getline(cells, cell, '\t')) {
      fields.push_back(cell);
    }
    fields.resize(6);
    lines.push_back({fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]});
  }
  return lines;
}

std::string location(RootPoint origin, const PixelRect& r) {
  std::ostringstream out;
  out << origin.x + r.x << ',' << origin.y + r.y << ',' << r.width << ',' << r.height;
  return out.str();
}

// The credits as the client prints them: each line break as CR LF, shown escaped.
std::string escaped_credits(const Form& model) {
  const std::string text = accessible_name(model.element("Label1").record());
  std::string out;
  for (const char c : text) {
    if (c == '\n') {
      out.append("\\r\\n");
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// One server for the whole binary, so that the prefix's Wine stays warm between tests.
XSession& session() {
  static const std::unique_ptr<XSession> shared = std::make_unique<XSession>(kDpi);
  return *shared;
}

class MsaaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (native_launcher()) {
      GTEST_SKIP() << "an MSAA client reads the Windows program: run with --launcher=wine";
    }
    const char* client = std::getenv("TOLVENAR_MSAA_CLIENT");
    const char* prefix = std::getenv("WINEPREFIX");
    ASSERT_TRUE(client != nullptr && prefix != nullptr)
        << "TOLVENAR_MSAA_CLIENT and WINEPREFIX must be set";
    client_ = client;
    prefix_ = prefix;
    env_ = {{"DISPLAY", session().display_name()}};
    screen_.emplace(session(), kDpi);

    program_.emplace(launcher().start(session(), kDpi));
    const std::optional<Window> found = find_window_by_title(display(), "Tolvenar", kStartTimeout);
    ASSERT_TRUE(found) << "no window titled Tolvenar; stderr: " << program_->stderr_text();
    window_ = *found;
    screen_->attach(window_);
    // The focus on UP is the start's last step.
    ASSERT_TRUE(wait_until(kStartTimeout, [&] {
      return is_inside(display(), input_focus(display()), window_);
    })) << "the window never got the keyboard focus";
  }

  void TearDown() override {
    program_.reset();
    // The next program's window must not be mistaken for this one's.
    wait_until(kActionTimeout, [&] {
      return !find_window_by_title(display(), "Tolvenar", std::chrono::milliseconds(0));
    });
  }

  Display* display() const { return session().display(); }

  std::string run_client(std::vector<std::string> args) const {
    args.insert(args.begin(), client_);
    return run_command(SpawnOptions(wine_run_command(prefix_, std::move(args)), env_),
                       kClientTimeout);
  }

  std::vector<ObjectLine> objects() const { return parse_objects(run_client({"list"})); }

  // The listed object `what`; when the listing lacks it, one whose every field says so, which
  // matches no expected value: a short listing fails the test instead of ending the binary.
  static ObjectLine object_named(const std::vector<ObjectLine>& lines, std::string_view what) {
    const auto it = std::find_if(lines.begin(), lines.end(),
                                 [&](const ObjectLine& l) { return l.what == what; });
    if (it != lines.end()) {
      return *it;
    }
    const std::string missing = std::string(what) + " is not listed";
    return {std::string(what), missing, missing, missing, missing, missing};
  }

  // The client following the program's events of `kind` until it has seen `count`; returns
  // once it listens.
  ChildProcess watch(const char* kind, int count) const {
    ChildProcess watcher(
        SpawnOptions(wine_run_command(prefix_, {client_, kind, std::to_string(count)}), env_));
    const bool listening = wait_until(kClientTimeout, [&] {
      return watcher.stdout_text().find("ready\n") != std::string::npos || !watcher.running();
    });
    EXPECT_TRUE(listening && watcher.stdout_text() == "ready\n")
        << watcher.stdout_text() << watcher.stderr_text();
    return watcher;
  }

  RgbaImage surface() const { return screen_->surface(); }
  Form& model() { return screen_->model(); }

  std::string client_;
  std::string prefix_;
  Environment env_;
  std::optional<Form1Screen> screen_;
  std::optional<Program> program_;
  Window window_ = 0;
};

TEST_F(MsaaTest, ClientReadsEveryElementWithItsRoleNameStateAndPlace) {
  const RootPoint origin = client_origin(display(), window_);
  const Form& m = model();
  const PixelSize client = m.client_size();
  const auto at = [&](const char* name) { return location(origin, m.pixel_rect(m.element(name))); };
  // The buttons first, in focus order, the first one focused at start; each button's own
  // window answers with the same object, not with its stacked text.
  const std::vector<const Element*> chain = m.focus_chain();
  const auto button = [&](std::size_t i, std::string what) {
    const Element& b = *chain[i];
    return ObjectLine{std::move(what), std::string(b.record().caption),
                      "pushbutton",    i == 0 ? "focusable,focused" : "focusable",
                      "Press",         location(origin, m.pixel_rect(b))};
  };
  std::vector<ObjectLine> expected = {{"client", "Tolvenar", "client", "normal", "-",
                                       location(origin, {0, 0, client.width, client.height})}};
  for (std::size_t i = 0; i < chain.size(); ++i) {
    expected.push_back(button(i, "child" + std::to_string(i + 1)));
  }
  const std::size_t label = chain.size() + 1;
  // The chart's frame reaches below the window: its place is not clipped to it.
  expected.push_back({"child" + std::to_string(label), escaped_credits(m), "statictext",
                      "invisible,readonly", "-", at("Label1")});
  expected.push_back({"child" + std::to_string(label + 1), "Road chart of Port Halvern", "graphic",
                      "normal", "-", at("Image1")});
  for (std::size_t i = 0; i < chain.size(); ++i) {
    expected.push_back(button(i, "control"));
  }
  const std::vector<ObjectLine> got = objects();
  ASSERT_EQ(got.size(), expected.size()) << run_client({"list"});
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(got[i], expected[i]) << "object " << i;
  }
}

TEST_F(MsaaTest, NfoDefaultActionShowsTheCreditsAsAClickDoes) {
  ASSERT_EQ(screen_->wait_for_view(), "") << "the start view";
  const RgbaImage chart = surface();
  EXPECT_EQ(run_client({"press", "NFO"}), "pressed\n");

  // The credits show and the chart hides, to the client and on the screen.
  std::vector<ObjectLine> after;
  const bool swapped = wait_until(kActionTimeout, [&] {
    after = objects();
    return object_named(after, "child4").states == "readonly" &&
           object_named(after, "child5").states == "invisible";
  });
  ASSERT_TRUE(swapped) << "after NFO's default action: " << run_client({"list"});
  // The press runs a click's handler only: the focus stays on UP.
  EXPECT_EQ(object_named(after, "child1").states, "focusable,focused");
  EXPECT_EQ(object_named(after, "child3").states, "focusable");

  // On the screen, what a click on NFO shows in the model.
  ASSERT_EQ(screen_->step("Command3"), "");
  ASSERT_EQ(screen_->wait_for_view(), "") << "after NFO's default action";
  const RgbaImage by_action = surface();

  // A mouse click on NFO swaps back to the chart, and another shows what the action showed.
  ASSERT_EQ(screen_->click("Command3"), "");
  EXPECT_EQ(screen_->wait_for_view(), "") << "a click on NFO did not bring the chart back";
  EXPECT_TRUE(wait_until(kActionTimeout, [&] { return same_pixels(surface(), chart); }))
      << "a click on NFO did not bring the chart back";
  ASSERT_EQ(screen_->click("Command3"), "");
  EXPECT_TRUE(wait_until(kActionTimeout, [&] { return same_pixels(surface(), by_action); }))
      << "a click on NFO shows other pixels than its default action";
}

TEST_F(MsaaTest, EachTabRaisesOneFocusEventNamingTheButton) {
  ChildProcess watcher = watch("focus", 2);
  press_keys(session(), {"Tab", "Tab"});
  const std::optional<ExitStatus> status = watcher.wait_exit(kWatchTimeout);
  ASSERT_TRUE(status) << "the client did not give up";
  EXPECT_TRUE(status->success()) << watcher.stderr_text();
  // One event each, the first for DOWN: a second one for the same move would be a repeat.
  EXPECT_EQ(watcher.stdout_text(), "ready\nfocus\tDOWN\nfocus\tNFO\n");

  const std::vector<ObjectLine> after = objects();
  EXPECT_EQ(object_named(after, "child1").states, "focusable");
  EXPECT_EQ(object_named(after, "child3").states, "focusable,focused");
}

TEST_F(MsaaTest, MovesShowsAndHidesRaiseTheirEventsForTheirObjects) {
  ChildProcess watcher = watch("changes", 3);
  // DOWN slides the chart; NFO then shows the credits and hides the chart, in that order.
  run_client({"press", "DOWN"});
  run_client({"press", "NFO"});
  const std::optional<ExitStatus> status = watcher.wait_exit(kWatchTimeout);
  ASSERT_TRUE(status) << "the client did not give up";
  EXPECT_TRUE(status->success()) << watcher.stderr_text();
  EXPECT_EQ(watcher.stdout_text(), "ready\nlocation\tRoad chart of Port Halvern\nshow\t" +
                                       escaped_credits(model()) +
                                       "\nhide\tRoad chart of Port Halvern\n");
}

// What a click changed is told on the focused button, by a description change there, as a
// reader presents it; the chart's description says what it shows and the part in view. Each
// child's description as the client reads it, in the tree's order ("-" for none).
TEST_F(MsaaTest, TheFocusedButtonTellsWhatAClickChangedAndTheChartWhatItShows) {
  const std::string legend =
      "A legend of five kinds of shop by colour: body shop dark green, car lot teal, car "
      "specialties shop olive, graphics shop maroon, performance shop blue. A credit in the top "
      "right corner, an address along the right edge. ";
  const std::string chart = "Road chart of Port Halvern, ";
  const auto descriptions = [&](const std::string& up, const std::string& down,
                                const std::string& nfo, const std::string& in_view) {
    return "UP\t" + up + "\nDOWN\t" + down + "\nNFO\t" + nfo + "\n" + escaped_credits(model()) +
           "\t-\nRoad chart of Port Halvern\t" + legend + in_view + "\n";
  };
  EXPECT_EQ(run_client({"describe"}), descriptions("-", "-", "-", "Rows 1 to 382 of 711 in view."));

  // NFO's news, then its loss as the focus leaves it, DOWN's, and the chart's new place.
  ChildProcess watcher = watch("descriptions", 5);
  struct Step {
    std::vector<std::string> keys;
    const char* clicks;
    std::string then;
  };
  const std::string credits =
      "Port Halvern - tolvenar\\r\\nThis chart was created by the web site "
      "maps.example.org and I just publish it for all.\\r\\nProgram by "
      "Kellan Software -=Mira Kellan alias Tolvo=-\\r\\n"
      "mira.kellan@example.org or tolvo@example.com";
  const std::vector<Step> steps = {
      {{"Tab", "Tab", "space"},
       "Command3",
       descriptions("-", "-", credits, "Rows 1 to 382 of 711 in view.")},
      {{"space"},
       "Command3",
       descriptions("-", "-", chart + "rows 1 to 382 of 711 in view",
                    "Rows 1 to 382 of 711 in view.")},
      {{"shift+Tab", "space"},
       "Command2",
       descriptions("-", chart + "rows 1 to 375 of 711 in view", "-",
                    "Rows 1 to 375 of 711 in view.")},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.keys.back());
    press_keys(session(), step.keys);
    ASSERT_EQ(screen_->step(step.clicks), "");
    ASSERT_EQ(screen_->wait_for_view(), "");
    std::string got;
    EXPECT_TRUE(wait_until(kActionTimeout, [&] {
      got = run_client({"describe"});
      return got == step.then;
    })) << got;
  }
  const std::optional<ExitStatus> status = watcher.wait_exit(kWatchTimeout);
  ASSERT_TRUE(status) << "the client did not give up";
  EXPECT_TRUE(status->success()) << watcher.stderr_text();
  EXPECT_EQ(watcher.stdout_text(),
            "ready\ndescription\tNFO\ndescription\tNFO\ndescription\tNFO\n"
            "description\tDOWN\ndescription\tRoad chart of Port Halvern\n");
}

TEST_F(MsaaTest, APointHitsTheElementShownThere) {
  const RootPoint origin = client_origin(display(), window_);
  const PixelSize client = model().client_size();
  const auto centre = [&](const char* name) {
    const PixelRect r = model().pixel_rect(model().element(name));
    return RootPoint{origin.x + r.x + r.width / 2, origin.y + r.y + r.height / 2};
  };
  const PixelRect chart = model().pixel_rect(model().element("Image1"));
  const PixelRect credits = model().pixel_rect(model().element("Label1"));
  struct Case {
    RootPoint point;
    std::string chart_view;  // what it hits while the chart shows
    std::string info_view;   // and while the credits do
  };
  const std::vector<Case> cases = {
      {centre("Command1"), "UP", "UP"},
      {centre("Command2"), "DOWN", "DOWN"},
      {centre("Command3"), "NFO", "NFO"},
      {centre("Label1"), "Road chart of Port Halvern", escaped_credits(model())},
      // On the chart, beside the credits; the part of the chart below the window is none.
      {{origin.x + chart.x + 2, origin.y + credits.y + credits.height + 2},
       "Road chart of Port Halvern",
       "Tolvenar"},
      {{origin.x + chart.x + 2, origin.y + client.height + 2}, "-", "-"},
      // Right of the buttons: bare client area.
      {{origin.x + client.width - 2, origin.y + client.height - 2}, "Tolvenar", "Tolvenar"},
  };
  std::vector<std::string> args = {"hit"};
  for (const Case& c : cases) {
    args.push_back(std::to_string(c.point.x));
    args.push_back(std::to_string(c.point.y));
  }
  for (const bool info : {false, true}) {
    if (info) {
      run_client({"press", "NFO"});
      ASSERT_TRUE(wait_until(
          kActionTimeout, [&] { return object_named(objects(), "child4").states == "readonly"; }));
    }
    std::string expected;
    for (const Case& c : cases) {
      expected.append("hit\t").append(info ? c.info_view : c.chart_view).append("\n");
    }
    EXPECT_EQ(run_client(args), expected) << (info ? "info view" : "chart view");
  }
}

// Slid wholly out of the window, the chart is off screen, and says so the moment it is.
TEST_F(MsaaTest, TheChartSlidOutOfViewIsOffscreen) {
  // How many UPs take it out, and where it stands one UP before, by the model's own tree.
  AccessibleTree tree(model());
  tree.set_window_showing(true);
  const std::size_t chart = tree.index_of(model().element("Image1"));
  ModelHost host;
  int ups = 0;
  PixelRect one_before;
  while (tree.node(chart).state.showing && ups < 1000) {
    one_before = tree.node(chart).rect;
    dispatch_event(form1_project(), model(), "Command1", Event::click, host);
    ++ups;
  }
  ASSERT_FALSE(tree.node(chart).state.showing);
  const RootPoint origin = client_origin(display(), window_);

  // The presses run after the client's calls return: done once the chart stands there.
  run_client({"press", "UP", std::to_string(ups - 1)});
  ASSERT_TRUE(wait_until(kActionTimeout, [&] {
    return object_named(objects(), "child5").location == location(origin, one_before);
  })) << run_client({"list"});
  EXPECT_EQ(object_named(objects(), "child5").states, "normal") << "one UP before";

  ChildProcess watcher = watch("changes", 2);
  run_client({"press", "UP"});
  const std::optional<ExitStatus> status = watcher.wait_exit(kWatchTimeout);
  ASSERT_TRUE(status) << "the client did not give up";
  EXPECT_TRUE(status->success()) << watcher.stderr_text();
  EXPECT_EQ(watcher.stdout_text(),
            "ready\nstate\tRoad chart of Port Halvern\nlocation\tRoad chart of Port Halvern\n");
  const std::vector<ObjectLine> after = objects();
  const ObjectLine out = object_named(after, "child5");
  EXPECT_EQ(out.states, "offscreen");
  EXPECT_EQ(out.location, location(origin, tree.node(chart).rect));
}

// Outside a dialog the default button stays where it was put unless the program moves it:
// two buttons would look selected, and the frame would point at another than Return's.
TEST_F(MsaaTest, TheDefaultIsTheFocusedButtonAloneWhateverMovedTheFocus) {
  const auto click_on = [&](const char* name) { EXPECT_EQ(screen_->click(name), ""); };
  struct Step {
    const char* what;
    std::function<void()> act;
    const char* focused;
  };
  const Step steps[] = {
      {"at start", [] {}, "UP"},
      {"after Tab", [&] { press_keys(session(), {"Tab"}); }, "DOWN"},
      {"after Tab Tab Tab from the start", [&] { press_keys(session(), {"Tab", "Tab"}); }, "UP"},
      {"after Shift+Tab", [&] { press_keys(session(), {"shift+Tab"}); }, "NFO"},
      {"after a click on DOWN", [&] { click_on("Command2"); }, "DOWN"},
      {"after a click on NFO", [&] { click_on("Command3"); }, "NFO"},
      {"after a click on UP", [&] { click_on("Command1"); }, "UP"},
      {"after a click on NFO again", [&] { click_on("Command3"); }, "NFO"},
      {"restored from minimised",
       [&] {
         minimise(session(), window_);
         restore(session(), window_);
       },
       "NFO"},
  };
  for (const Step& step : steps) {
    step.act();
    std::string expected;
    for (const char* name : {"UP", "DOWN", "NFO"}) {
      expected.append(name).append(std::string_view(name) == step.focused ? "\tdefault\tfocused\n"
                                                                          : "\tpush\t-\n");
    }
    std::string got;
    EXPECT_TRUE(wait_until(kActionTimeout,
                           [&] {
                             got = run_client({"buttons"});
                             return got == expected;
                           }))
        << step.what << ":\n"
        << got;
  }
}

// The states only: Wine hands a client the events raised while the window is minimised once
// it is back, or not at all.
TEST_F(MsaaTest, WhileMinimisedEveryObjectIsOffscreen) {
  const std::vector<ObjectLine> start = objects();
  minimise(session(), window_);
  std::vector<ObjectLine> hidden;
  const bool offscreen = wait_until(kActionTimeout, [&] {
    hidden = objects();
    return object_named(hidden, "client").states == "offscreen";
  });
  ASSERT_TRUE(offscreen) << "minimised: " << run_client({"list"});
  // The hidden credits stay invisible; nothing has the focus.
  EXPECT_EQ(object_named(hidden, "child1").states, "offscreen,focusable");
  EXPECT_EQ(object_named(hidden, "child3").states, "offscreen,focusable");
  EXPECT_EQ(object_named(hidden, "child4").states, "invisible,readonly");
  EXPECT_EQ(object_named(hidden, "child5").states, "offscreen");

  restore(session(), window_);
  EXPECT_TRUE(wait_until(kActionTimeout, [&] { return objects() == start; }))
      << "restored: " << run_client({"list"});
}

}  // namespace
}  // namespace tolvenar::testing
