// The program as a screen reader sees it: a client of the accessibility bus finds the
// application, walks its tree, runs the buttons' actions and hears of the focus. And where
// the session has no working bus, the program behaves as if there were no such thing.
#include <gtest/gtest.h>

#include "accessibility_bus.h"
#include "form1_description.h"
#include "form1_measures.h"
#include "form1_project.h"
#include "form1_screen.h"
#include "input.h"
#include "launcher.h"
#include "runtime/accessibility.h"
#include "runtime/runtime.h"
#include "wait.h"
#include "x_session.h"
#include "x_window.h"

// After gtest: Xlib's macros would break its headers.
#include <atspi/atspi.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <climits>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tolvenar::testing {
namespace {

// ---- A small client of the accessibility bus, as a screen reader is one.

struct Unref {
  void operator()(void* object) const { g_object_unref(object); }
};
using Accessible = std::unique_ptr<AtspiAccessible, Unref>;

// Where `words` start in the credits as a reader reads them, in characters: the credits are
// ASCII, a character a byte.
int credits_offset(std::string_view words) { return static_cast<int>(kCreditsRead.find(words)); }

// Takes a GLib string and frees it.
std::string taken(gchar* text) {
  std::string copy = text == nullptr ? "" : text;
  g_free(text);
  return copy;
}

// For a call whose result the test goes on to use: an error the reader's library reports
// fails the test with its message, once the call has returned (the end of the expression).
class FailOnError {
 public:
  explicit FailOnError(const char* call) : call_(call) {}
  FailOnError(const FailOnError&) = delete;
  FailOnError& operator=(const FailOnError&) = delete;
  ~FailOnError() {
    if (error_ != nullptr) {
      ADD_FAILURE() << call_ << ": " << error_->message;
      g_error_free(error_);
    }
  }
  GError** out() { return &error_; }

 private:
  const char* call_;
  GError* error_ = nullptr;
};

std::string name_of(AtspiAccessible* object) {
  return taken(atspi_accessible_get_name(object, FailOnError("accessible_get_name").out()));
}

Accessible child_of(AtspiAccessible* parent, int index) {
  return Accessible(atspi_accessible_get_child_at_index(
      parent, index, FailOnError("accessible_get_child_at_index").out()));
}

std::vector<AtspiStateType> states_of(AtspiAccessible* object) {
  atspi_accessible_clear_cache(object);
  AtspiStateSet* set = atspi_accessible_get_state_set(object);
  std::vector<AtspiStateType> states;
  for (const AtspiStateType state :
       {ATSPI_STATE_VISIBLE, ATSPI_STATE_SHOWING, ATSPI_STATE_FOCUSABLE, ATSPI_STATE_FOCUSED}) {
    if (atspi_state_set_contains(set, state) != 0) {
      states.push_back(state);
    }
  }
  g_object_unref(set);
  return states;
}

PixelRect screen_rect_of(AtspiAccessible* object) {
  AtspiComponent* component = atspi_accessible_get_component_iface(object);
  if (component == nullptr) {
    return {};
  }
  AtspiRect* rect = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN,
                                                FailOnError("component_get_extents").out());
  g_object_unref(component);
  if (rect == nullptr) {
    return {};
  }
  const PixelRect got{rect->x, rect->y, rect->width, rect->height};
  g_free(rect);
  return got;
}

// The events of one type that came in, as "name detail1" of their source.
class EventLog {
 public:
  explicit EventLog(const char* type) : EventLog(std::vector<const char*>{type}, false) {}
  // Several types in the order they came, each entry led by its type: "window:activate ...".
  EventLog(const std::vector<const char*>& types, bool typed) : typed_(typed) {
    listener_ = atspi_event_listener_new(heard, this, nullptr);
    for (const char* type : types) {
      atspi_event_listener_register(listener_, type, nullptr);
    }
  }
  EventLog(const EventLog&) = delete;
  EventLog& operator=(const EventLog&) = delete;
  ~EventLog() { g_object_unref(listener_); }

  // Runs the client's loop until `entry` has been heard, at most `timeout`.
  bool hears(const std::string& entry, std::chrono::milliseconds timeout) {
    return wait_until(timeout, [&] {
      while (g_main_context_iteration(nullptr, FALSE) != 0) {
      }
      return std::find(heard_.begin(), heard_.end(), entry) != heard_.end();
    });
  }
  const std::vector<std::string>& heard() const { return heard_; }

 private:
  static void heard(AtspiEvent* event, void* self) {
    auto* log = static_cast<EventLog*>(self);
    const std::string type = log->typed_ ? std::string(event->type) + " " : "";
    log->heard_.push_back(type + name_of(event->source) + " " + std::to_string(event->detail1));
    g_boxed_free(atspi_event_get_type(), event);
  }

  AtspiEventListener* listener_ = nullptr;
  bool typed_ = false;
  std::vector<std::string> heard_;
};

// The reader connects to the bus the root window of its session names, once: the client
// library takes one connection for the life of the process. True when this process's
// connection is to `session`'s bus, having just been made.
bool connect_client(const XSession& session) {
  static const XSession* connected_to = nullptr;
  if (connected_to != nullptr) {
    return false;
  }
  setenv("DISPLAY", session.display_name().c_str(), 1);
  unsetenv("AT_SPI_BUS_ADDRESS");
  const int status = atspi_init();
  EXPECT_EQ(status, 0) << "the reader could not connect to the session's bus";
  atspi_set_timeout(5000, 15000);  // a loaded machine answers slowly
  connected_to = &session;
  return status == 0;
}

// A test whose reader would be another session's runs in a process of its own, alone: the
// same binary, this test only, with the same options.
std::string run_in_own_process() {
  const ::testing::TestInfo& test = *::testing::UnitTest::GetInstance()->current_test_info();
  const std::string name = std::string(test.test_suite_name()) + "." + test.name();
  ChildProcess alone(
      SpawnOptions({"/proc/self/exe", "--gtest_filter=" + name,
                    "--program=" + e2e_options().program, "--launcher=" + e2e_options().launcher}));
  const std::optional<ExitStatus> status = alone.wait_exit(std::chrono::milliseconds(300000));
  if (status && status->success() &&
      alone.stdout_text().find("[  PASSED  ] 1 test.") != std::string::npos) {
    return {};
  }
  return name +
         " in its own process: " + (status ? status->describe() : std::string("did not end")) +
         "\n" + alone.stdout_text() + alone.stderr_text();
}

// The application named `name` on the bus, once it has registered.
Accessible find_application(const std::string& name) {
  Accessible found;
  wait_until(kStartTimeout, [&] {
    const Accessible desktop(atspi_get_desktop(0));
    const int count = atspi_accessible_get_child_count(
        desktop.get(), FailOnError("accessible_get_child_count").out());
    for (int i = 0; i < count && !found; ++i) {
      Accessible app = child_of(desktop.get(), i);
      if (app && name_of(app.get()) == name) {
        found = std::move(app);
      }
    }
    return found != nullptr;
  });
  return found;
}

class ScreenReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (ran_before_) {
      alone_ = true;
      EXPECT_EQ(run_in_own_process(), "");
      return;
    }
    ran_before_ = true;
    session_.emplace(96);
    bus_.emplace(*session_);
    ASSERT_TRUE(connect_client(*session_));
    screen_.emplace(*session_, 96);
    tree_.emplace(model());
    // The program's bridge is refused its own socket in the bus's folder by the confinement:
    // no word.
    const SpawnOptions spawn = program_on_bus(*session_, *bus_, e2e_options().program);
    // A reader that is there before the window comes.
    opening_.emplace(std::vector<const char*>{"window:activate", "object:state-changed:focused"},
                     true);
    program_.emplace(spawn);
    const std::optional<Window> found = find_window_by_title(display(), "Tolvenar", kStartTimeout);
    ASSERT_TRUE(found) << "no window; stderr: " << program_->stderr_text();
    window_ = *found;
    screen_->attach(window_);
    application_ = find_application("tolvenar");
    ASSERT_TRUE(application_) << "the application never came on the bus; stderr: "
                              << program_->stderr_text();
    ASSERT_EQ(atspi_accessible_get_child_count(application_.get(),
                                               FailOnError("accessible_get_child_count").out()),
              1);
    frame_ = child_of(application_.get(), 0);
    ASSERT_TRUE(frame_);
  }

  void TearDown() override {
    frame_.reset();
    application_.reset();
    if (program_) {
      EXPECT_EQ(program_->stderr_text(), "") << "the program said something";
      program_.reset();
    }
  }

  Display* display() const { return session_->display(); }

  // The frame's child for `element`, in the order the core's tree gives.
  Accessible element(const char* name) {
    return child_of(frame_.get(), static_cast<int>(tree_->index_of(model().element(name))) - 1);
  }

  // The credits' Text interface, which holds its object; null where it has none.
  AtspiText* credits_text() {
    const Accessible label = element("Label1");
    return atspi_accessible_get_text_iface(label.get());
  }

  PixelRect on_screen(const PixelRect& client_rect) const {
    const RootPoint origin = client_origin(display(), window_);
    return {client_rect.x + origin.x, client_rect.y + origin.y, client_rect.width,
            client_rect.height};
  }

  void run_action(const char* name) {
    const Accessible button = element(name);
    AtspiAction* action = atspi_accessible_get_action_iface(button.get());
    ASSERT_NE(action, nullptr) << name;
    EXPECT_EQ(atspi_action_get_n_actions(action, FailOnError("action_get_n_actions").out()), 1);
    EXPECT_EQ(
        taken(atspi_action_get_action_name(action, 0, FailOnError("action_get_action_name").out())),
        "click");
    EXPECT_EQ(taken(atspi_action_get_action_description(
                  action, 0, FailOnError("action_get_action_description").out())),
              "Clicks the button");
    // Only the one action is there to do: any other number does nothing and says so (a click
    // done here would show as a view the model does not have).
    for (const int other : {1, -1, 2147483647}) {
      EXPECT_FALSE(atspi_action_do_action(action, other, nullptr)) << name << " " << other;
    }
    EXPECT_TRUE(atspi_action_do_action(action, 0, FailOnError("action_do_action").out())) << name;
    g_object_unref(action);
    EXPECT_EQ(screen_->step(name), "");
  }

  // Waits until the surface shows what the model shows now.
  void expect_model_view(const char* when) { EXPECT_EQ(screen_->wait_for_view(), "") << when; }

  Form& model() { return screen_->model(); }

  // True when the test ran in a process of its own and has nothing left to do here.
  bool ran_alone() const { return alone_; }

  // This process's reader is the first test's; every later one runs in a process of its own.
  static inline bool ran_before_ = false;
  bool alone_ = false;
  std::optional<XSession> session_;
  std::optional<AccessibilityBus> bus_;
  std::optional<Form1Screen> screen_;
  std::optional<AccessibleTree> tree_;
  std::optional<EventLog> opening_;
  std::optional<ChildProcess> program_;
  Window window_ = 0;
  Accessible application_;
  Accessible frame_;
};

TEST_F(ScreenReaderTest, FindsTheFrameAndEveryElementWithRoleNameStateAndPlace) {
  if (ran_alone()) return;
  EXPECT_EQ(atspi_accessible_get_role(application_.get(), FailOnError("accessible_get_role").out()),
            ATSPI_ROLE_APPLICATION);
  EXPECT_EQ(name_of(frame_.get()), "Tolvenar");
  EXPECT_EQ(atspi_accessible_get_role(frame_.get(), FailOnError("accessible_get_role").out()),
            ATSPI_ROLE_FRAME);
  const Form1Measures& at = form1_measures(96);
  EXPECT_EQ(screen_rect_of(frame_.get()), on_screen({0, 0, at.client.width, at.client.height}));

  struct Row {
    AtspiRole role;
    std::string_view name;
    std::vector<AtspiStateType> states;
    PixelRect rect;  // client pixels at 96 dpi
  };
  const std::vector<Row> expected = {
      {ATSPI_ROLE_PUSH_BUTTON,
       "UP",
       {ATSPI_STATE_VISIBLE, ATSPI_STATE_SHOWING, ATSPI_STATE_FOCUSABLE, ATSPI_STATE_FOCUSED},
       at.up},
      {ATSPI_ROLE_PUSH_BUTTON,
       "DOWN",
       {ATSPI_STATE_VISIBLE, ATSPI_STATE_SHOWING, ATSPI_STATE_FOCUSABLE},
       at.down},
      {ATSPI_ROLE_PUSH_BUTTON,
       "NFO",
       {ATSPI_STATE_VISIBLE, ATSPI_STATE_SHOWING, ATSPI_STATE_FOCUSABLE},
       at.nfo},
      {ATSPI_ROLE_LABEL, kCreditsRead, {}, at.credits},
      {ATSPI_ROLE_IMAGE,
       "Road chart of Port Halvern",
       {ATSPI_STATE_VISIBLE, ATSPI_STATE_SHOWING},
       at.frame},
  };
  ASSERT_EQ(atspi_accessible_get_child_count(frame_.get(),
                                             FailOnError("accessible_get_child_count").out()),
            static_cast<int>(expected.size()));
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const Row& want = expected[i];
    SCOPED_TRACE(std::string(want.name.substr(0, 12)));
    const Accessible child = child_of(frame_.get(), static_cast<int>(i));
    EXPECT_EQ(atspi_accessible_get_role(child.get(), FailOnError("accessible_get_role").out()),
              want.role);
    EXPECT_EQ(name_of(child.get()), want.name);
    EXPECT_EQ(states_of(child.get()), want.states);
    EXPECT_EQ(screen_rect_of(child.get()), on_screen(want.rect));
  }

  // The chart as a picture of its own size, one pixel inside its frame.
  const Accessible chart = element("Image1");
  AtspiImage* image = atspi_accessible_get_image_iface(chart.get());
  ASSERT_NE(image, nullptr);
  AtspiPoint* size = atspi_image_get_image_size(image, FailOnError("image_get_image_size").out());
  ASSERT_NE(size, nullptr);
  EXPECT_EQ(size->x, at.picture.width);
  EXPECT_EQ(size->y, at.picture.height);
  g_free(size);
  // Its name says what it shows: a description would only repeat it.
  EXPECT_EQ(taken(atspi_image_get_image_description(
                image, FailOnError("image_get_image_description").out())),
            "");
  g_object_unref(image);
}

TEST_F(ScreenReaderTest, ReadsTheCreditsAsText) {
  if (ran_alone()) return;
  AtspiText* text = credits_text();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(atspi_text_get_character_count(text, FailOnError("text_get_character_count").out()),
            static_cast<int>(kCreditsRead.size()));
  EXPECT_EQ(taken(atspi_text_get_text(text, 0, -1, FailOnError("text_get_text").out())),
            kCreditsRead);
  const int name = credits_offset("tolvenar");
  EXPECT_EQ(taken(atspi_text_get_text(text, name, name + 8, FailOnError("text_get_text").out())),
            "tolvenar");
  // Read line by line, as a reader does: the third line as drawn, with the space it wraps at.
  const int wrapped = credits_offset("This chart");
  AtspiTextRange* line =
      atspi_text_get_string_at_offset(text, wrapped + 5, ATSPI_TEXT_GRANULARITY_LINE,
                                      FailOnError("text_get_string_at_offset").out());
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(std::string(line->content),
            "This chart was created by the web site maps.example.org and I just ");
  EXPECT_EQ(line->start_offset, wrapped);
  g_boxed_free(atspi_text_range_get_type(), line);
  g_object_unref(text);
}

TEST_F(ScreenReaderTest, ActionsChangeTheScreenAsClicksDo) {
  if (ran_alone()) return;
  EventLog showing("object:state-changed:showing");
  EventLog bounds("object:bounds-changed");
  run_action("Command2");  // DOWN
  expect_model_view("after DOWN's action");
  EXPECT_TRUE(bounds.hears("Road chart of Port Halvern 0", kActionTimeout))
      << "heard: " << ::testing::PrintToString(bounds.heard());
  EXPECT_EQ(screen_rect_of(element("Image1").get()),
            on_screen(model().pixel_rect(model().element("Image1"))));

  run_action("Command3");  // NFO
  expect_model_view("after NFO's action");
  EXPECT_TRUE(showing.hears("Road chart of Port Halvern 0", kActionTimeout))
      << "heard: " << ::testing::PrintToString(showing.heard());
  EXPECT_TRUE(showing.hears(std::string(kCreditsRead) + " 1", kActionTimeout));
  EXPECT_EQ(states_of(element("Label1").get()),
            (std::vector<AtspiStateType>{ATSPI_STATE_VISIBLE, ATSPI_STATE_SHOWING}));

  run_action("Command3");  // and back
  expect_model_view("after NFO's action again");
}

TEST_F(ScreenReaderTest, TabMovesTheFocusAndTheReaderHearsOfIt) {
  if (ran_alone()) return;
  EventLog focus("object:state-changed:focused");
  press_keys(*session_, {"Tab"});
  EXPECT_TRUE(focus.hears("DOWN 1", kActionTimeout))
      << "heard: " << ::testing::PrintToString(focus.heard());
  EXPECT_TRUE(focus.hears("UP 0", kActionTimeout));
  EXPECT_EQ(states_of(element("Command2").get()),
            (std::vector<AtspiStateType>{ATSPI_STATE_VISIBLE, ATSPI_STATE_SHOWING,
                                         ATSPI_STATE_FOCUSABLE, ATSPI_STATE_FOCUSED}));
}

TEST_F(ScreenReaderTest, TheWindowIsAnnouncedWithItsTitleThenItsFocus) {
  if (ran_alone()) return;
  EXPECT_TRUE(opening_->hears("object:state-changed:focused UP 1", kActionTimeout))
      << "heard: " << ::testing::PrintToString(opening_->heard());
  const std::vector<std::string>& heard = opening_->heard();
  const auto activated = std::find(heard.begin(), heard.end(), "window:activate Tolvenar 0");
  const auto focused = std::find(heard.begin(), heard.end(), "object:state-changed:focused UP 1");
  EXPECT_TRUE(activated < focused) << "heard: " << ::testing::PrintToString(heard);
}

// The descriptions told of the objects, as "name: description", in the order they came.
class DescriptionLog {
 public:
  DescriptionLog() {
    listener_ = atspi_event_listener_new(heard, this, nullptr);
    atspi_event_listener_register(listener_, "object:property-change:accessible-description",
                                  nullptr);
  }
  DescriptionLog(const DescriptionLog&) = delete;
  DescriptionLog& operator=(const DescriptionLog&) = delete;
  ~DescriptionLog() { g_object_unref(listener_); }

  // Runs the client's loop until `count` entries have come, at most `timeout`.
  const std::vector<std::string>& after(std::size_t count, std::chrono::milliseconds timeout) {
    wait_until(timeout, [&] {
      while (g_main_context_iteration(nullptr, FALSE) != 0) {
      }
      return heard_.size() >= count;
    });
    return heard_;
  }

 private:
  static void heard(AtspiEvent* event, void* self) {
    auto* log = static_cast<DescriptionLog*>(self);
    const char* text = G_VALUE_HOLDS_STRING(&event->any_data) ? g_value_get_string(&event->any_data)
                                                              : "(not a string)";
    log->heard_.push_back(name_of(event->source) + ": " + (text == nullptr ? "" : text));
    g_boxed_free(atspi_event_get_type(), event);
  }

  AtspiEventListener* listener_ = nullptr;
  std::vector<std::string> heard_;
};

// Each click's news comes as a new description of the button the focus is on, the old one
// taken away first: a reader that would take "rows 1 to 369" after "rows 1 to 375" for a
// repeat still hears it. The chart's own description follows where it stands.
TEST_F(ScreenReaderTest, TheFocusedButtonsDescriptionTellsWhatAClickChanged) {
  if (ran_alone()) return;
  DescriptionLog descriptions;
  press_keys(*session_, {"Tab"});  // to DOWN
  press_keys(*session_, {"space"});
  ASSERT_EQ(screen_->step("Command2"), "");
  press_keys(*session_, {"space"});
  ASSERT_EQ(screen_->step("Command2"), "");
  const std::string legend =
      "A legend of five kinds of shop by colour: body shop dark green, car lot teal, car "
      "specialties shop olive, graphics shop maroon, performance shop blue. A credit in the top "
      "right corner, an address along the right edge. ";
  const std::vector<std::string> expected = {
      "DOWN: ",
      "DOWN: Road chart of Port Halvern, rows 1 to 375 of 711 in view",
      "Road chart of Port Halvern: " + legend + "Rows 1 to 375 of 711 in view.",
      "DOWN: ",
      "DOWN: Road chart of Port Halvern, rows 1 to 369 of 711 in view",
      "Road chart of Port Halvern: " + legend + "Rows 1 to 369 of 711 in view.",
  };
  EXPECT_EQ(descriptions.after(expected.size(), kActionTimeout), expected);
  const Accessible down = element("Command2");
  EXPECT_EQ(taken(atspi_accessible_get_description(
                down.get(), FailOnError("accessible_get_description").out())),
            "Road chart of Port Halvern, rows 1 to 369 of 711 in view");
  expect_model_view("after DOWN twice");
}

// A screen reader takes its own keys through a grab of the keyboard, as a window manager takes
// its Alt+Tab: while such a key is down the server tells the window the focus went to the
// grab, though it never left the window. The reader hears of no leaving and coming back, and
// the focused button still tells what its last click changed, for the reader's where-am-I. A
// focus change another client makes up is no change either; a real one still is.
TEST_F(ScreenReaderTest, AKeyTheReaderGrabsLeavesTheFocusWhereItIs) {
  if (ran_alone()) return;
  DescriptionLog descriptions;
  press_keys(*session_, {"Tab", "space"});  // DOWN, clicked
  ASSERT_EQ(screen_->step("Command2"), "");
  const std::string news = "Road chart of Port Halvern, rows 1 to 375 of 711 in view";
  // What the button was told, in order, once `count` descriptions have come in all (a click
  // tells the button and the chart).
  const auto told_to_down = [&](std::size_t count) {
    std::vector<std::string> told;
    for (const std::string& entry : descriptions.after(count, kActionTimeout)) {
      if (entry.starts_with("DOWN: ")) {
        told.push_back(entry);
      }
    }
    return told;
  };
  ASSERT_EQ(told_to_down(3), (std::vector<std::string>{"DOWN: ", "DOWN: " + news}));
  const Accessible down = element("Command2");
  const auto description_of_down = [&] {
    atspi_accessible_clear_cache(down.get());
    return taken(atspi_accessible_get_description(down.get(),
                                                  FailOnError("accessible_get_description").out()));
  };

  EventLog activity({"window:activate", "window:deactivate", "object:state-changed:focused"}, true);
  Display* reader = display();
  ASSERT_EQ(XGrabKeyboard(reader, DefaultRootWindow(reader), False, GrabModeAsync, GrabModeAsync,
                          CurrentTime),
            GrabSuccess);
  XSync(reader, False);
  // The key held for a second, or until the window is heard to have been left.
  constexpr auto kHeld = std::chrono::milliseconds(1000);
  EXPECT_FALSE(activity.hears("window:deactivate Tolvenar 0", kHeld))
      << "heard: " << ::testing::PrintToString(activity.heard());
  EXPECT_EQ(description_of_down(), news) << "while the key is down";
  XUngrabKeyboard(reader, CurrentTime);
  XSync(reader, False);

  // The next click's news comes after the grab's end on the window's own connection: by then
  // everything the grab made the window hear has been told.
  press_keys(*session_, {"space"});
  ASSERT_EQ(screen_->step("Command2"), "");
  const std::vector<std::string> expected = {
      "DOWN: ", "DOWN: " + news,
      "DOWN: ", "DOWN: Road chart of Port Halvern, rows 1 to 369 of 711 in view"};
  EXPECT_EQ(told_to_down(6), expected);
  EXPECT_EQ(activity.heard(), std::vector<std::string>{});
  expect_model_view("after the grab");

  // Nor does a FocusOut another client makes up: the server alone moves the input focus. The
  // key after it still clicks the button that has the focus, and the reader hears its news.
  XEvent made_up{};
  made_up.xfocus.type = FocusOut;
  made_up.xfocus.window = window_;
  made_up.xfocus.mode = NotifyNormal;
  made_up.xfocus.detail = NotifyNonlinear;
  XSendEvent(reader, window_, False, FocusChangeMask, &made_up);
  XSync(reader, False);
  press_keys(*session_, {"space"});
  ASSERT_EQ(screen_->step("Command2"), "");
  EXPECT_EQ(told_to_down(9).back(),
            "DOWN: Road chart of Port Halvern, rows 1 to 362 of 711 in view");
  EXPECT_EQ(activity.heard(), std::vector<std::string>{});
  expect_model_view("after a made-up FocusOut");

  // A move of the focus while the keyboard is grabbed, as Alt+Tab makes one, is a move: to a
  // window no window manager answers for, so that the move is the grabbing client's alone.
  XSetWindowAttributes unmanaged{};
  unmanaged.override_redirect = True;
  const Window elsewhere =
      XCreateWindow(reader, DefaultRootWindow(reader), 0, 0, 32, 32, 0, CopyFromParent, InputOutput,
                    CopyFromParent, CWOverrideRedirect, &unmanaged);
  XMapWindow(reader, elsewhere);
  ASSERT_TRUE(wait_until(kActionTimeout, [&] {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(reader, elsewhere, &attributes) != 0 &&
           attributes.map_state == IsViewable;
  }));
  ASSERT_EQ(XGrabKeyboard(reader, DefaultRootWindow(reader), False, GrabModeAsync, GrabModeAsync,
                          CurrentTime),
            GrabSuccess);
  XSetInputFocus(reader, elsewhere, RevertToPointerRoot, CurrentTime);
  XSync(reader, False);
  EXPECT_TRUE(activity.hears("window:deactivate Tolvenar 0", kActionTimeout))
      << "heard: " << ::testing::PrintToString(activity.heard());
  XUngrabKeyboard(reader, CurrentTime);
  XDestroyWindow(reader, elsewhere);
  XSync(reader, False);
}

// A call of each Text method with every offset a hostile client could send, and every
// granularity and boundary number, in range or not: each is answered, and the program runs.
TEST_F(ScreenReaderTest, EveryTextCallIsAnsweredWhateverItsArguments) {
  if (ran_alone()) return;
  AtspiText* text = credits_text();
  ASSERT_NE(text, nullptr);
  const int count = static_cast<int>(kCreditsRead.size());
  const std::vector<int> offsets = {-1, 0, count - 1, count, count + 1, 300, INT_MIN, INT_MAX};
  struct Call {
    const char* what;
    std::function<void(int offset, int kind, GError** error)> make;
  };
  const auto drop_range = [](AtspiTextRange* range) {
    if (range != nullptr) {
      g_boxed_free(atspi_text_range_get_type(), range);
    }
  };
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  const std::vector<Call> calls = {
      {"GetStringAtOffset",
       [&](int o, int k, GError** e) {
         drop_range(
             atspi_text_get_string_at_offset(text, o, static_cast<AtspiTextGranularity>(k), e));
       }},
      {"GetTextAtOffset",
       [&](int o, int k, GError** e) {
         drop_range(
             atspi_text_get_text_at_offset(text, o, static_cast<AtspiTextBoundaryType>(k), e));
       }},
      {"GetTextBeforeOffset",
       [&](int o, int k, GError** e) {
         drop_range(
             atspi_text_get_text_before_offset(text, o, static_cast<AtspiTextBoundaryType>(k), e));
       }},
      {"GetTextAfterOffset",
       [&](int o, int k, GError** e) {
         drop_range(
             atspi_text_get_text_after_offset(text, o, static_cast<AtspiTextBoundaryType>(k), e));
       }},
      {"GetCharacterAtOffset",
       [&](int o, int, GError** e) { atspi_text_get_character_at_offset(text, o, e); }},
      {"GetText", [&](int o, int k, GError** e) { g_free(atspi_text_get_text(text, o, k, e)); }},
      {"GetAttributeRun",
       [&](int o, int, GError** e) {
         gint start = 0;
         gint end = 0;
         GHashTable* run = atspi_text_get_attribute_run(text, o, FALSE, &start, &end, e);
         if (run != nullptr) {
           g_hash_table_unref(run);
         }
       }},
      {"GetCharacterExtents",
       [&](int o, int k, GError** e) {
         g_free(atspi_text_get_character_extents(text, o, static_cast<AtspiCoordType>(k), e));
       }},
      {"GetRangeExtents",
       [&](int o, int k, GError** e) {
         g_free(
             atspi_text_get_range_extents(text, o, o / 2 + 3, static_cast<AtspiCoordType>(k), e));
       }},
      {"GetOffsetAtPoint",
       [&](int o, int k, GError** e) {
         atspi_text_get_offset_at_point(text, o, o, static_cast<AtspiCoordType>(k), e);
       }},
      {"GetBoundedRanges",
       [&](int o, int k, GError** e) {
         GArray* ranges = atspi_text_get_bounded_ranges(
             text, o, o, INT_MAX, INT_MAX, static_cast<AtspiCoordType>(k), ATSPI_TEXT_CLIP_NONE,
             ATSPI_TEXT_CLIP_NONE, e);
         if (ranges != nullptr) {
           g_array_unref(ranges);
         }
       }},
      {"GetSelection",
       [&](int o, int, GError** e) { g_free(atspi_text_get_selection(text, o, e)); }},
  };
  G_GNUC_END_IGNORE_DEPRECATIONS
  // An error reply is an answer; no reply is the program stuck, and the client's error for
  // it names no kind to tell it by: the client waits twice the bound for each reply, from
  // the first call on, so that a call that took as long as the bound went unanswered.
  constexpr auto kAnswered = kActionTimeout;
  atspi_set_timeout(static_cast<int>(2 * kAnswered.count()), -1);
  for (const Call& call : calls) {
    for (const int offset : offsets) {
      for (int kind = 0; kind <= 10; ++kind) {
        GError* error = nullptr;
        const auto asked = std::chrono::steady_clock::now();
        call.make(offset, kind, &error);
        const auto took = std::chrono::steady_clock::now() - asked;
        const std::string said = error != nullptr ? error->message : "";
        if (error != nullptr) {
          g_error_free(error);
        }
        ASSERT_LT(took, kAnswered)
            << call.what << "(" << offset << ", " << kind << ") had no answer: " << said;
        ASSERT_TRUE(program_->running()) << call.what << "(" << offset << ", " << kind
                                         << ") ended the program: " << program_->stderr_text();
      }
    }
  }
  // The frame's hit tests, at every coordinate.
  AtspiComponent* frame = atspi_accessible_get_component_iface(frame_.get());
  ASSERT_NE(frame, nullptr);
  for (const int at : offsets) {
    for (int kind = 0; kind <= 10; ++kind) {
      // Cast where it is passed, as the calls above do: the number goes out on the bus as it
      // is, and no variable of the enumeration ever holds a value outside it.
      atspi_component_contains(frame, at, at, static_cast<AtspiCoordType>(kind), nullptr);
      const Accessible found(atspi_component_get_accessible_at_point(
          frame, at, at, static_cast<AtspiCoordType>(kind), nullptr));
      ASSERT_TRUE(program_->running()) << "a hit test at " << at << ", " << kind
                                       << " ended the program: " << program_->stderr_text();
    }
  }
  g_object_unref(frame);
  // What a reader gets back past the end and before the start: nothing, and no character.
  EXPECT_EQ(atspi_text_get_character_at_offset(text, -1,
                                               FailOnError("text_get_character_at_offset").out()),
            0);
  EXPECT_EQ(atspi_text_get_character_at_offset(text, count,
                                               FailOnError("text_get_character_at_offset").out()),
            0);
  g_object_unref(text);
}

// ---- Calls any client of the bus can make by hand, with arguments no reader library sends.

// One call's arguments, appended to the message.
using Arguments = std::function<void(DBusMessageIter*)>;

void append_string(DBusMessageIter* it, const char* text) {
  dbus_message_iter_append_basic(it, DBUS_TYPE_STRING, static_cast<const void*>(&text));
}
void append_uint(DBusMessageIter* it, dbus_uint32_t value) {
  dbus_message_iter_append_basic(it, DBUS_TYPE_UINT32, &value);
}
void append_int(DBusMessageIter* it, dbus_int32_t value) {
  dbus_message_iter_append_basic(it, DBUS_TYPE_INT32, &value);
}
void append_bool(DBusMessageIter* it, bool value) {
  const dbus_bool_t b = value ? TRUE : FALSE;
  dbus_message_iter_append_basic(it, DBUS_TYPE_BOOLEAN, &b);
}
void append_ints(DBusMessageIter* it, const std::vector<dbus_int32_t>& values) {
  DBusMessageIter array;
  dbus_message_iter_open_container(it, DBUS_TYPE_ARRAY, "i", &array);
  const dbus_int32_t* data = values.data();
  dbus_message_iter_append_fixed_array(&array, DBUS_TYPE_INT32, static_cast<const void*>(&data),
                                       static_cast<int>(values.size()));
  dbus_message_iter_close_container(it, &array);
}

// A Collection match rule: states, attributes, roles (as words of bits), interfaces.
void append_rule(DBusMessageIter* it, const std::vector<dbus_int32_t>& role_words) {
  DBusMessageIter rule;
  dbus_message_iter_open_container(it, DBUS_TYPE_STRUCT, nullptr, &rule);
  append_ints(&rule, {0, 0});
  append_int(&rule, ATSPI_Collection_MATCH_ALL);
  DBusMessageIter attributes;
  dbus_message_iter_open_container(&rule, DBUS_TYPE_ARRAY, "{ss}", &attributes);
  dbus_message_iter_close_container(&rule, &attributes);
  append_int(&rule, ATSPI_Collection_MATCH_ALL);
  append_ints(&rule, role_words);
  append_int(&rule, ATSPI_Collection_MATCH_ANY);
  DBusMessageIter interfaces;
  dbus_message_iter_open_container(&rule, DBUS_TYPE_ARRAY, "s", &interfaces);
  dbus_message_iter_close_container(&rule, &interfaces);
  append_int(&rule, ATSPI_Collection_MATCH_ALL);
  append_bool(&rule, false);
  dbus_message_iter_close_container(it, &rule);
}

// The words of bits a reader sends for the push buttons alone.
std::vector<dbus_int32_t> button_role_words() {
  std::vector<dbus_int32_t> words(5, 0);
  words[ATSPI_ROLE_PUSH_BUTTON / 32] =
      static_cast<dbus_int32_t>(1U << (ATSPI_ROLE_PUSH_BUTTON % 32));
  return words;
}

// The program's resident memory now ("VmRSS:") or at its highest ("VmHWM:"), in kilobytes.
long resident_kilobytes(pid_t pid, std::string_view field = "VmRSS:") {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) {
      return std::stol(line.substr(field.size()));
    }
  }
  return -1;
}

// From now on the highest is counted from what the program holds now.
void reset_highest_resident(pid_t pid) {
  std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5";
}

// What came back for one call: nothing in time, an error, or an answer.
struct Reply {
  enum Kind { none, error, answer } kind = none;
  std::string said;  // the error's name and message; the answer's first string or numbers
};

Reply call_on_bus(const std::string& destination, const std::string& path, const char* interface,
                  const char* member, const Arguments& arguments) {
  DBusConnection* bus = atspi_get_a11y_bus();
  DBusMessage* call =
      dbus_message_new_method_call(destination.c_str(), path.c_str(), interface, member);
  DBusMessageIter it;
  dbus_message_iter_init_append(call, &it);
  arguments(&it);
  DBusError error;
  dbus_error_init(&error);
  // A bound on how long the program may take to answer: a loaded machine is slow, a call
  // never answered waits out the whole of it.
  constexpr int kAnswerWithinMs = 10000;
  DBusMessage* answer =
      dbus_connection_send_with_reply_and_block(bus, call, kAnswerWithinMs, &error);
  dbus_message_unref(call);
  Reply reply;
  if (answer == nullptr) {
    const bool silent = std::string_view(error.name) == DBUS_ERROR_NO_REPLY ||
                        std::string_view(error.name) == DBUS_ERROR_TIMEOUT;
    reply = {silent ? Reply::none : Reply::error, std::string(error.name) + ": " + error.message};
    dbus_error_free(&error);
    return reply;
  }
  reply.kind = Reply::answer;
  DBusMessageIter read;
  if (dbus_message_iter_init(answer, &read) != 0) {
    do {
      const int type = dbus_message_iter_get_arg_type(&read);
      if (type == DBUS_TYPE_STRING) {
        const char* text = nullptr;
        dbus_message_iter_get_basic(&read, static_cast<void*>(&text));
        reply.said += std::string(text) + " ";
      } else if (type == DBUS_TYPE_INT32) {
        dbus_int32_t value = 0;
        dbus_message_iter_get_basic(&read, &value);
        reply.said += std::to_string(value) + " ";
      }
    } while (dbus_message_iter_next(&read) != 0);
  }
  dbus_message_unref(answer);
  return reply;
}

// Every call gets an answer or an error, none ends the program and none makes it hold what it
// was sent: a call the bridge would take badly is refused before it runs.
TEST_F(ScreenReaderTest, EveryHandMadeCallIsAnsweredAndNoneEndsTheProgram) {
  if (ran_alone()) return;
  const auto* frame_object = reinterpret_cast<AtspiObject*>(frame_.get());
  const std::string destination = frame_object->app->bus_name;
  const std::string frame = frame_object->path;
  const Accessible label = element("Label1");
  const std::string credits = reinterpret_cast<AtspiObject*>(label.get())->path;
  const std::string root = "/org/a11y/atspi/accessible/root";
  constexpr const char* kText = "org.a11y.atspi.Text";
  constexpr const char* kCollection = "org.a11y.atspi.Collection";
  const Arguments frame_extents = [](DBusMessageIter* it) { append_uint(it, 0); };
  enum class Want { any, answer, error };
  struct Case {
    std::string what;
    std::string path;
    const char* interface;
    const char* member;
    Arguments arguments;
    Want want;
  };
  std::vector<Case> cases;
  // Tree types past the last, which go unanswered, and orders past the last, which the bridge
  // takes for the canonical order.
  for (const dbus_uint32_t tree : {3U, 99U, UINT32_MAX}) {
    cases.push_back({"GetMatchesFrom tree " + std::to_string(tree), frame, kCollection,
                     "GetMatchesFrom",
                     [frame, tree](DBusMessageIter* it) {
                       const char* from = frame.c_str();
                       dbus_message_iter_append_basic(it, DBUS_TYPE_OBJECT_PATH,
                                                      static_cast<const void*>(&from));
                       append_rule(it, button_role_words());
                       append_uint(it, ATSPI_Collection_SORT_ORDER_CANONICAL);
                       append_uint(it, tree);
                       append_int(it, 0);
                       append_bool(it, true);
                     },
                     Want::any});
    cases.push_back(
        {"GetMatchesTo tree " + std::to_string(tree), frame, kCollection, "GetMatchesTo",
         [frame, tree](DBusMessageIter* it) {
           const char* to = frame.c_str();
           dbus_message_iter_append_basic(it, DBUS_TYPE_OBJECT_PATH, static_cast<const void*>(&to));
           append_rule(it, button_role_words());
           append_uint(it, ATSPI_Collection_SORT_ORDER_CANONICAL);
           append_uint(it, tree);
           append_bool(it, false);
           append_int(it, 0);
           append_bool(it, true);
         },
         Want::any});
    cases.push_back({"GetMatches sorted by " + std::to_string(tree), frame, kCollection,
                     "GetMatches",
                     [tree](DBusMessageIter* it) {
                       append_rule(it, button_role_words());
                       append_uint(it, tree);
                       append_int(it, 0);
                       append_bool(it, true);
                     },
                     Want::answer});
  }
  // Each kind of locale is answered; a kind that does not exist is refused.
  for (const dbus_uint32_t kind : {0U, 1U, 2U, 5U, 6U, 99U, UINT32_MAX}) {
    cases.push_back({"GetLocale(" + std::to_string(kind) + ")", root, "org.a11y.atspi.Application",
                     "GetLocale", [kind](DBusMessageIter* it) { append_uint(it, kind); },
                     kind <= ATSPI_LOCALE_TYPE_TIME ? Want::answer : Want::error});
  }
  // Coordinates relative to the parent, which the bridge takes: the credits' parent is the
  // frame, so they are the window's.
  cases.push_back({"GetCharacterExtents(0, parent)", credits, kText, "GetCharacterExtents",
                   [](DBusMessageIter* it) {
                     append_int(it, 0);
                     append_uint(it, ATSPI_COORD_TYPE_PARENT);
                   },
                   Want::answer});
  cases.push_back({"GetRangeExtents(0, 5, parent)", credits, kText, "GetRangeExtents",
                   [](DBusMessageIter* it) {
                     append_int(it, 0);
                     append_int(it, 5);
                     append_uint(it, ATSPI_COORD_TYPE_PARENT);
                   },
                   Want::answer});
  cases.push_back({"GetOffsetAtPoint(parent)", credits, kText, "GetOffsetAtPoint",
                   [](DBusMessageIter* it) {
                     append_int(it, 300);
                     append_int(it, 110);
                     append_uint(it, ATSPI_COORD_TYPE_PARENT);
                   },
                   Want::answer});
  cases.push_back({"GetCharacterExtents(0, 3)", credits, kText, "GetCharacterExtents",
                   [](DBusMessageIter* it) {
                     append_int(it, 0);
                     append_uint(it, 3);
                   },
                   Want::error});
  // A rule far beyond any role there is, after one of the usual size: the program holds no
  // more once it has answered.
  cases.push_back({"GetMatches with one rule of the usual size", frame, kCollection, "GetMatches",
                   [](DBusMessageIter* it) {
                     append_rule(it, button_role_words());
                     append_uint(it, ATSPI_Collection_SORT_ORDER_CANONICAL);
                     append_int(it, 0);
                     append_bool(it, true);
                   },
                   Want::answer});
  cases.push_back({"GetMatches with 1,000,000 role words", frame, kCollection, "GetMatches",
                   [](DBusMessageIter* it) {
                     append_rule(it, std::vector<dbus_int32_t>(1000000, -1));
                     append_uint(it, ATSPI_Collection_SORT_ORDER_CANONICAL);
                     append_int(it, 0);
                     append_bool(it, true);
                   },
                   Want::any});

  // Last, as they would end the program. It has no plugs: no socket is embedded in it,
  // whatever it is told.
  for (const char* plug : {"no-colon", "", ":1.9999:/not a path", ":1.1:/org/a11y/atspi/null"}) {
    cases.push_back({std::string("Socket.Embedded(\"") + plug + "\")", frame,
                     "org.a11y.atspi.Socket", "Embedded",
                     [plug](DBusMessageIter* it) { append_string(it, plug); }, Want::error});
    cases.push_back({"then the frame's extents", frame, "org.a11y.atspi.Component", "GetExtents",
                     frame_extents, Want::answer});
  }
  std::map<std::string, std::string> answers;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // What the program holds at the most while it takes the call: the bus library reads a
    // message whole (the largest rule here is 4 MB on the wire, and a sanitizer build keeps
    // what is freed a while), but the bridge must not unpack a rule beyond any object's.
    const long resident_before = resident_kilobytes(program_->pid());
    reset_highest_resident(program_->pid());
    const Reply reply = call_on_bus(destination, c.path, c.interface, c.member, c.arguments);
    constexpr long kHeldAtMostKilobytes = 32L * 1024;
    EXPECT_LE(resident_kilobytes(program_->pid(), "VmHWM:") - resident_before, kHeldAtMostKilobytes)
        << "resident before the call: " << resident_before << " kB";
    ASSERT_TRUE(program_->running()) << "the call ended the program: " << program_->stderr_text();
    EXPECT_NE(reply.kind, Reply::none) << "no answer: " << reply.said;
    if (c.want == Want::answer) {
      EXPECT_EQ(reply.kind, Reply::answer) << reply.said;
    } else if (c.want == Want::error) {
      EXPECT_EQ(reply.kind, Reply::error) << reply.said;
    }
    answers[c.what] = reply.said;
  }
  // The credits' first character in the parent's coordinates is where it is in the window's.
  const Reply in_window =
      call_on_bus(destination, credits, kText, "GetCharacterExtents", [](DBusMessageIter* it) {
        append_int(it, 0);
        append_uint(it, ATSPI_COORD_TYPE_WINDOW);
      });
  EXPECT_EQ(answers["GetCharacterExtents(0, parent)"], in_window.said);
}

// As a reader moves through the credits: by the lines the window draws, by words with the
// spaces after them, and back and forth from a unit to the ones beside it.
TEST_F(ScreenReaderTest, TheCreditsAreCutWhereTheyAreDrawn) {
  if (ran_alone()) return;
  run_action("Command3");  // NFO
  expect_model_view("after NFO's action");
  AtspiText* text = credits_text();
  ASSERT_NE(text, nullptr);
  const int count = static_cast<int>(kCreditsRead.size());
  std::vector<std::string> lines;
  for (int offset = 0; offset < count && lines.size() < 20;) {
    AtspiTextRange* line = atspi_text_get_string_at_offset(
        text, offset, ATSPI_TEXT_GRANULARITY_LINE, FailOnError("text_get_string_at_offset").out());
    ASSERT_NE(line, nullptr);
    ASSERT_GT(line->end_offset, offset) << "stuck at " << offset;
    lines.emplace_back(line->content);
    offset = line->end_offset;
    g_boxed_free(atspi_text_range_get_type(), line);
  }
  const std::vector<std::string> drawn = {
      "Port Halvern - tolvenar\n",
      "\n",
      "This chart was created by the web site maps.example.org and I just ",
      "publish it for all.\n",
      "\n",
      "Program by Kellan Software -=Mira Kellan alias Tolvo=-\n",
      "\n",
      "mira.kellan@example.org or tolvo@example.com",
  };
  EXPECT_EQ(lines, drawn);

  struct Case {
    const char* what;
    int offset;
    AtspiTextBoundaryType boundary;
    int which;  // -1 before, 0 at, 1 after
    std::string_view text;
    int start;
  };
  const std::vector<Case> cases = {
      {"the first word with its space", 0, ATSPI_TEXT_BOUNDARY_WORD_START, 0, "Port ", 0},
      {"the word after it, to the next word", 0, ATSPI_TEXT_BOUNDARY_WORD_START, 1, "Halvern - ",
       5},
      {"the word before the second", 6, ATSPI_TEXT_BOUNDARY_WORD_START, -1, "Port ", 0},
      {"a word from the end before it", 5, ATSPI_TEXT_BOUNDARY_WORD_END, 0, " Halvern", 4},
      {"nothing before the first line", 3, ATSPI_TEXT_BOUNDARY_LINE_START, -1, "", 0},
      {"the line after the wrap", credits_offset("This chart") + 5, ATSPI_TEXT_BOUNDARY_LINE_START,
       1, "publish it for all.\n", credits_offset("publish")},
      {"a line from the end of the one before", credits_offset("publish") + 3,
       ATSPI_TEXT_BOUNDARY_LINE_END, 0, " publish it for all.", credits_offset("publish") - 1},
      {"the last line's successor is nothing", count - 2, ATSPI_TEXT_BOUNDARY_LINE_START, 1, "",
       count},
      {"one character", 5, ATSPI_TEXT_BOUNDARY_CHAR, 0, "H", 5},
  };
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AtspiTextRange* range =
        c.which < 0
            ? atspi_text_get_text_before_offset(text, c.offset, c.boundary,
                                                FailOnError("text_get_text_before_offset").out())
        : c.which > 0
            ? atspi_text_get_text_after_offset(text, c.offset, c.boundary,
                                               FailOnError("text_get_text_after_offset").out())
            : atspi_text_get_text_at_offset(text, c.offset, c.boundary,
                                            FailOnError("text_get_text_at_offset").out());
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(std::string(range->content), c.text);
    EXPECT_EQ(range->start_offset, c.start);
    g_boxed_free(atspi_text_range_get_type(), range);
  }
  G_GNUC_END_IGNORE_DEPRECATIONS

  // One run, the whole text, in the label's own font and colour.
  gint start = -1;
  gint end = -1;
  GHashTable* run = atspi_text_get_attribute_run(text, 10, FALSE, &start, &end,
                                                 FailOnError("text_get_attribute_run").out());
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, count);
  const auto value = [&](const char* name) {
    const auto* found = static_cast<const char*>(g_hash_table_lookup(run, name));
    return std::string(found == nullptr ? "" : found);
  };
  EXPECT_EQ(value("weight"), "700");
  EXPECT_EQ(value("fg-color"), "255,0,0");
  EXPECT_EQ(value("justification"), "center");
  EXPECT_EQ(value("family-name"), "MS Sans Serif");
  EXPECT_EQ(value("size"), "13.5");
  g_hash_table_unref(run);
  g_object_unref(text);
}

// Each character's rectangle is where the screen shows it: every red pixel of the credits
// lies in the rectangle of a character, and every letter's rectangle holds red; the offset
// at a letter's middle is that letter.
TEST_F(ScreenReaderTest, EachCharacterIsWhereTheScreenShowsIt) {
  if (ran_alone()) return;
  run_action("Command3");  // NFO
  expect_model_view("after NFO's action");
  AtspiText* text = credits_text();
  ASSERT_NE(text, nullptr);
  const RgbaImage shot = screenshot(display(), window_);
  const RootPoint origin = client_origin(display(), window_);
  const int count = static_cast<int>(kCreditsRead.size());
  std::vector<PixelRect> rects;
  for (int offset = 0; offset < count; ++offset) {
    AtspiRect* screen = atspi_text_get_character_extents(
        text, offset, ATSPI_COORD_TYPE_SCREEN, FailOnError("text_get_character_extents").out());
    AtspiRect* window = atspi_text_get_character_extents(
        text, offset, ATSPI_COORD_TYPE_WINDOW, FailOnError("text_get_character_extents").out());
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(screen->x - origin.x, window->x) << offset;
    EXPECT_EQ(screen->y - origin.y, window->y) << offset;
    rects.push_back({window->x, window->y, window->width, window->height});
    g_free(screen);
    g_free(window);
  }
  const auto red = [&](int x, int y) {
    const Rgb c = rgb_at(shot, x, y);
    return c.r > 160 && c.g < 90 && c.b < 90;
  };
  const auto in_some = [&](int x, int y) {
    return std::any_of(rects.begin(), rects.end(), [&](const PixelRect& r) {
      return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
    });
  };
  int red_pixels = 0;
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      if (red(x, y)) {
        ++red_pixels;
        ASSERT_TRUE(in_some(x, y)) << "a red pixel outside every character at " << x << "," << y;
      }
    }
  }
  EXPECT_GT(red_pixels, 1000);
  for (int offset = 0; offset < count; ++offset) {
    const char c = kCreditsRead[static_cast<std::size_t>(offset)];
    if (std::isalnum(static_cast<unsigned char>(c)) == 0) {
      continue;
    }
    const PixelRect& r = rects[static_cast<std::size_t>(offset)];
    bool inked = false;
    for (int y = r.y; y < r.y + r.height && !inked; ++y) {
      for (int x = r.x; x < r.x + r.width && !inked; ++x) {
        inked = red(x, y);
      }
    }
    EXPECT_TRUE(inked) << "no ink in the rectangle of '" << c << "' at " << offset;
    EXPECT_EQ(atspi_text_get_offset_at_point(text, r.x + r.width / 2, r.y + r.height / 2,
                                             ATSPI_COORD_TYPE_WINDOW,
                                             FailOnError("text_get_offset_at_point").out()),
              offset);
  }
  // The lines the window holds whole, from a rectangle round the client area.
  const PixelRect area = {0, 0, surface_width(model()), shot.height};
  GArray* ranges = atspi_text_get_bounded_ranges(
      text, area.x, area.y, area.width, area.height, ATSPI_COORD_TYPE_WINDOW, ATSPI_TEXT_CLIP_NONE,
      ATSPI_TEXT_CLIP_NONE, FailOnError("text_get_bounded_ranges").out());
  ASSERT_NE(ranges, nullptr);
  EXPECT_EQ(ranges->len, 5U);  // the drawn lines that are not empty
  g_array_unref(ranges);
  g_object_unref(text);
}

// Only what shows is found at a point, and nothing outside the window.
TEST_F(ScreenReaderTest, HitTestsFindOnlyWhatShows) {
  if (ran_alone()) return;
  struct Case {
    const char* view;
    PixelPoint client;
    std::string_view found;  // empty: nothing
  };
  const std::vector<Case> cases = {
      {"chart", {300, 200}, "Road chart of Port Halvern"},
      {"chart", {672, 50}, "UP"},
      {"chart", {500, 500}, ""},  // below the window, where the chart goes on
      {"chart", {300, 395}, ""},
      {"credits", {300, 200}, kCreditsRead},
      {"credits", {30, 30}, ""},  // where the hidden chart lies
      {"credits", {672, 200}, "NFO"},
  };
  std::string view = "chart";
  AtspiComponent* frame = atspi_accessible_get_component_iface(frame_.get());
  ASSERT_NE(frame, nullptr);
  const RootPoint origin = client_origin(display(), window_);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.view) + " " + std::to_string(c.client.x) + "," +
                 std::to_string(c.client.y));
    if (view != c.view) {
      run_action("Command3");
      expect_model_view("after NFO's action");
      view = c.view;
    }
    const Accessible found(atspi_component_get_accessible_at_point(
        frame, origin.x + c.client.x, origin.y + c.client.y, ATSPI_COORD_TYPE_SCREEN,
        FailOnError("component_get_accessible_at_point").out()));
    EXPECT_EQ(found ? name_of(found.get()) : "", c.found);
  }
  g_object_unref(frame);
}

// A key pressed in the window reaches a reader's key listener; one the reader takes never
// reaches the window.
struct HeardKeys {
  std::vector<std::string> names;
  std::vector<std::string> taken;  // what the reader keeps from the window
};

gboolean key_heard(AtspiDeviceEvent* event, void* data) {
  auto* keys = static_cast<HeardKeys*>(data);
  const std::string name = event->event_string != nullptr ? event->event_string : "";
  if (event->type == ATSPI_KEY_PRESSED_EVENT) {
    keys->names.push_back(name);
  }
  g_boxed_free(atspi_device_event_get_type(), event);
  return std::find(keys->taken.begin(), keys->taken.end(), name) != keys->taken.end() ? TRUE
                                                                                      : FALSE;
}

TEST_F(ScreenReaderTest, KeysReachTheReadersListenerFirst) {
  if (ran_alone()) return;
  // KP_Enter would click the focused UP: a reader keeps it, as its where-am-I.
  HeardKeys keys{.names = {}, .taken = {"KP_Enter"}};
  AtspiDeviceListener* listener = atspi_device_listener_new(key_heard, &keys, nullptr);
  constexpr auto kPressAndRelease = static_cast<AtspiKeyEventMask>(
      (1U << ATSPI_KEY_PRESSED_EVENT) | (1U << ATSPI_KEY_RELEASED_EVENT));
  // The registry of this release answers false even as it takes the listener: what counts
  // is whether the keys come.
  // The sync type is a set of flags, combined as the library documents it.
  atspi_register_keystroke_listener(
      listener, nullptr, 0, kPressAndRelease,
      // NOLINTNEXTLINE(clang-analyzer-optin.core.EnumCastOutOfRange)
      static_cast<AtspiKeyListenerSyncType>(ATSPI_KEYLISTENER_SYNCHRONOUS |
                                            ATSPI_KEYLISTENER_CANCONSUME),
      nullptr);
  const auto heard = [&](const std::string& name) {
    return wait_until(kActionTimeout, [&] {
      while (g_main_context_iteration(nullptr, FALSE) != 0) {
      }
      return std::find(keys.names.begin(), keys.names.end(), name) != keys.names.end();
    });
  };
  struct Case {
    const char* key;   // as xdotool names it
    const char* told;  // as the listener hears it
  };
  for (const Case& c : {Case{"Escape", "Escape"}, Case{"KP_Enter", "KP_Enter"},
                        Case{"Insert", "Insert"}, Case{"h", "h"}}) {
    press_keys(*session_, {c.key});
    EXPECT_TRUE(heard(c.told)) << c.key << ": " << ::testing::PrintToString(keys.names);
  }

  // Space on the focused UP, taken by the reader: the chart stays where it is. Then not
  // taken: UP's click moves it.
  keys.taken.emplace_back(" ");
  press_keys(*session_, {"space"});
  EXPECT_TRUE(heard(" ")) << ::testing::PrintToString(keys.names);
  keys.names.clear();
  keys.taken.pop_back();
  press_keys(*session_, {"space"});
  EXPECT_TRUE(heard(" ")) << ::testing::PrintToString(keys.names);
  EXPECT_EQ(screen_->step("Command1"), "");
  expect_model_view("after one Space the reader took and one it did not");
  atspi_deregister_keystroke_listener(listener, nullptr, 0, kPressAndRelease, nullptr);
  g_object_unref(listener);
}

TEST_F(ScreenReaderTest, TheBusGoingAwayChangesNothingForThePerson) {
  if (ran_alone()) return;
  bus_.reset();  // the launcher, the accessibility bus and the registry, all ended
  EXPECT_EQ(screen_->click("Command2"), "");
  expect_model_view("a click after the bus went away");
  EXPECT_TRUE(program_->running());
}

// ---- Sessions without a working accessibility bus

// A socket that takes connections into its backlog and never says a word.
class SilentSocket {
 public:
  SilentSocket() {
    path_ = "/tmp/tolvenar-silent-" + std::to_string(getpid());
    unlink(path_.c_str());
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
      throw std::runtime_error("cannot make a socket");
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path_.copy(address.sun_path, sizeof address.sun_path - 1);
    if (bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd_, 16) != 0) {
      throw std::runtime_error("cannot listen on " + path_);
    }
  }
  SilentSocket(const SilentSocket&) = delete;
  SilentSocket& operator=(const SilentSocket&) = delete;
  ~SilentSocket() {
    for (const int client : clients_) {
      close(client);
    }
    close(fd_);
    unlink(path_.c_str());
  }
  std::string address() const { return "unix:path=" + path_; }

  // Takes the connections waiting, says nothing to them, and waits until each one's client
  // has hung up; true when all have (or none came) within `timeout`.
  bool all_hung_up(std::chrono::milliseconds timeout) {
    for (int client = accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC); client >= 0;
         client = accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) {
      clients_.push_back(client);
    }
    return wait_until(timeout, [&] {
      std::erase_if(clients_, [](int client) {
        char byte = 0;
        const ssize_t n = recv(client, &byte, 1, 0);
        if (n == 0 || (n < 0 && errno != EAGAIN)) {
          close(client);
          return true;
        }
        return false;  // still there, or it spoke: a greeting is fine, it just gets no answer
      });
      return clients_.empty();
    });
  }

 private:
  std::string path_;
  int fd_ = -1;
  std::vector<int> clients_;
};

void set_root_bus(Display* display, const std::string& address) {
  const Atom property = XInternAtom(display, "AT_SPI_BUS", False);
  if (address.empty()) {
    XDeleteProperty(display, DefaultRootWindow(display), property);
  } else {
    XChangeProperty(display, DefaultRootWindow(display), property, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(address.data()),
                    static_cast<int>(address.size()));
  }
  XSync(display, False);
}

// This process's children that still run, the ones in `known` (whose owners reap them) kept
// as they are. The sanitizer build's own helpers, which come to this process as the program
// ends (its leak check's tracer, the symbolizer it starts for its report), are no process of
// the program's: each is reaped, or ended by its id.
std::vector<pid_t> living_children(const std::vector<pid_t>& known) {
  std::vector<pid_t> living;
  for (const pid_t child : children_of(getpid())) {
    std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
    std::string pid_field;
    std::string name;
    char state = '?';
    stat >> pid_field >> name >> state;
    const bool theirs = std::find(known.begin(), known.end(), child) == known.end();
    if (theirs && state == 'Z') {
      waitpid(child, nullptr, 0);
      continue;
    }
    if (theirs && name == "(llvm-symbolizer)") {
      end_child(child);
      continue;
    }
    living.push_back(child);
  }
  return living;
}

// "pid (name) state" of each, for a failure's message.
std::string described(const std::vector<pid_t>& pids) {
  std::string text;
  for (const pid_t pid : pids) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pid_field;
    std::string name;
    std::string state;
    stat >> pid_field >> name >> state;
    text += pid_field + " " + name + " " + state + "; ";
  }
  return text;
}

bool maps_library(pid_t pid, std::string_view library) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.find(library) != std::string::npos) {
      return true;
    }
  }
  return false;
}

TEST(SessionWithoutAccessibilityBus, WindowAtOnceNothingSaidNothingLeftBehind) {
  adopt_orphans();
  XSession session(96);
  SilentSocket silent;
  // A session bus of its own, which has no accessibility service.
  ChildProcess session_bus(
      SpawnOptions({"dbus-daemon", "--session", "--nofork", "--print-address=1"}));
  std::string session_address;
  ASSERT_TRUE(wait_until(kStartTimeout, [&] {
    session_address = session_bus.stdout_text();
    return session_address.find('\n') != std::string::npos;
  }));
  session_address.erase(session_address.find('\n'));
  const std::string stale = "unix:path=/tmp/tolvenar-no-such-bus-" + std::to_string(getpid());

  struct Case {
    const char* what;
    Environment env;       // beside DISPLAY
    std::string root_bus;  // the root window's AT_SPI_BUS; empty: none
  };
  const std::vector<Case> cases = {
      {"no session bus at all", {}, ""},
      {"a session bus that accepts and never answers",
       {{"DBUS_SESSION_BUS_ADDRESS", silent.address()}},
       ""},
      {"an accessibility bus named that accepts and never answers",
       {{"AT_SPI_BUS_ADDRESS", silent.address()}},
       ""},
      {"the root window names an accessibility bus that never answers", {}, silent.address()},
      {"stale addresses everywhere",
       {{"DBUS_SESSION_BUS_ADDRESS", stale}, {"AT_SPI_BUS_ADDRESS", stale}},
       ""},
      {"a stale accessibility bus on the root window", {}, stale},
      {"an address of a kind that is not a local socket",
       {{"AT_SPI_BUS_ADDRESS", "tcp:host=example.org,port=1"}},
       ""},
      {"a session bus without the accessibility service",
       {{"DBUS_SESSION_BUS_ADDRESS", session_address}},
       ""},
  };
  const std::vector<pid_t> before = children_of(getpid());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    set_root_bus(session.display(), c.root_bus);
    Environment env = session.environment();
    env.insert(env.end(), c.env.begin(), c.env.end());
    // A sanitizer build would report the suppressions it used, on the stderr under test.
    env.emplace_back("LSAN_OPTIONS", "print_suppressions=0");
    SpawnOptions spawn({e2e_options().program}, env);
    for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "NO_AT_BRIDGE"}) {
      if (std::none_of(c.env.begin(), c.env.end(),
                       [&](const auto& entry) { return entry.first == name; })) {
        spawn.unset_env.emplace_back(name);
      }
    }
    ChildProcess program(spawn);
    const std::optional<Window> window =
        find_window_by_title(session.display(), "Tolvenar", kStartTimeout);
    ASSERT_TRUE(window) << program.stderr_text();
    // Shows the chart and takes a click while a silent bus keeps the program waiting for an
    // answer, if it waits at all.
    Form1Screen screen(session, 96);
    screen.attach(*window);
    ASSERT_EQ(screen.click("Command2"), "");
    EXPECT_EQ(screen.wait_for_view(), "") << "DOWN's click never showed";
    // Whoever it asked has been given up by now, without a word.
    EXPECT_TRUE(silent.all_hung_up(kStartTimeout)) << "the program kept its connection";
    EXPECT_FALSE(maps_library(program.pid(), "libatk-bridge"));
    EXPECT_FALSE(maps_library(program.pid(), "libglib"));
    EXPECT_TRUE(children_of(program.pid()).empty()) << "the program started a process";
    request_close(session.display(), *window);
    const std::optional<ExitStatus> status = program.wait_exit(kStartTimeout);
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->success()) << status->describe();
    EXPECT_EQ(program.stderr_text(), "");
    const std::vector<pid_t> living = living_children(before);
    EXPECT_EQ(living, before) << "a process was left behind: " << described(living);
  }
  set_root_bus(session.display(), "");
}

// A bus that answers the program's first greeting, as a working one does, and then stalls
// every connection after it: it answers the authentication and never the Hello, or it
// accepts and says nothing at all.
class StallingBus {
 public:
  enum class Stall { after_authentication, silent };

  explicit StallingBus(Stall stall) : stall_(stall) {
    path_ = "/tmp/tolvenar-stalling-" + std::to_string(getpid());
    unlink(path_.c_str());
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path_.copy(address.sun_path, sizeof address.sun_path - 1);
    if (fd_ < 0 || bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd_, 16) != 0 || pipe2(stop_, O_CLOEXEC) != 0) {
      throw std::runtime_error("cannot listen on " + path_);
    }
    thread_ = std::thread([this] { serve(); });
  }
  StallingBus(const StallingBus&) = delete;
  StallingBus& operator=(const StallingBus&) = delete;
  ~StallingBus() {
    const char byte = 0;
    [[maybe_unused]] const ssize_t n = write(stop_[1], &byte, 1);
    thread_.join();
    for (const int client : clients_) {
      close(client);
    }
    close(stop_[0]);
    close(stop_[1]);
    close(fd_);
    unlink(path_.c_str());
  }
  std::string address() const { return "unix:path=" + path_; }
  // Whether a connection after the probe's has come, within `timeout`.
  bool stalls_one(std::chrono::milliseconds timeout) const {
    return wait_until(timeout, [&] { return connections_.load() >= 2; });
  }

 private:
  // Reads what a client says, up to the end of a line or a message; false when it hung up.
  static bool take(int client, std::string& said) {
    std::array<char, 512> buffer{};
    const ssize_t n = recv(client, buffer.data(), buffer.size(), 0);
    if (n <= 0) {
      return false;
    }
    said.append(buffer.data(), static_cast<std::size_t>(n));
    return true;
  }
  static void say(int client, std::string_view bytes) {
    [[maybe_unused]] const ssize_t n = send(client, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  }

  void serve() {
    for (;;) {
      std::array<pollfd, 2> wait{{{fd_, POLLIN, 0}, {stop_[0], POLLIN, 0}}};
      if (poll(wait.data(), wait.size(), -1) < 0 || (wait[1].revents & POLLIN) != 0) {
        return;
      }
      const int client = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) {
        continue;
      }
      clients_.push_back(client);
      ++connections_;
      if (!greeted_) {
        greeted_ = true;
        greet(client);
      } else if (stall_ == Stall::after_authentication) {
        authenticate(client);
      }
    }
  }

  // The authentication as a bus answers it: OK to AUTH, agreement to descriptors; true
  // once the client has begun.
  static bool authenticate(int client) {
    std::string said;
    for (int turns = 0; turns < 8; ++turns) {
      if (!take(client, said)) {
        return false;
      }
      if (said.find("AUTH") != std::string::npos && said.find("\r\n") != std::string::npos &&
          said.find("OK") == std::string::npos) {
        say(client, "OK 0123456789abcdef0123456789abcdef\r\n");
        said += "OK";  // answered
      }
      if (said.find("NEGOTIATE_UNIX_FD\r\n") != std::string::npos &&
          said.find("AGREE") == std::string::npos) {
        say(client, "AGREE_UNIX_FD\r\n");
        said += "AGREE";
      }
      if (said.find("BEGIN\r\n") != std::string::npos) {
        return true;
      }
    }
    return false;
  }

  // The first client, the program's probe: authenticated, and its Hello answered.
  static void greet(int client) {
    if (authenticate(client)) {
      // A method return, little-endian, serial 1, no body: all the probe reads of it.
      const std::string reply("l\2\1\1\0\0\0\0\1\0\0\0\0\0\0\0", 16);
      say(client, reply);
    }
  }

  Stall stall_;
  std::string path_;
  int fd_ = -1;
  int stop_[2] = {-1, -1};
  bool greeted_ = false;
  std::atomic<int> connections_{0};
  std::vector<int> clients_;
  std::thread thread_;
};

TEST(SessionWithAStallingBus, TheWindowDrawsAndTakesClicksThroughout) {
  XSession session(96);
  struct Case {
    const char* what;
    StallingBus::Stall stall;
  };
  const std::vector<Case> cases = {
      {"authentication answered, Hello never", StallingBus::Stall::after_authentication},
      {"accepted, then never a word", StallingBus::Stall::silent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StallingBus bus(c.stall);
    Environment env = session.environment();
    env.emplace_back("AT_SPI_BUS_ADDRESS", bus.address());
    env.emplace_back("LSAN_OPTIONS", "print_suppressions=0");
    SpawnOptions spawn({e2e_options().program}, env);
    spawn.unset_env = {"DBUS_SESSION_BUS_ADDRESS", "NO_AT_BRIDGE"};
    ChildProcess program(spawn);
    const std::optional<Window> window =
        find_window_by_title(session.display(), "Tolvenar", kStartTimeout);
    ASSERT_TRUE(window) << program.stderr_text();
    ASSERT_TRUE(bus.stalls_one(kStartTimeout)) << "the program never connected after its probe";
    Form1Screen screen(session, 96);
    screen.attach(*window);
    // Clicks while the bridge's connection stalls, and after the program has given up on it.
    for (int click = 0; click < 3; ++click) {
      SCOPED_TRACE("click " + std::to_string(click));
      ASSERT_EQ(screen.click("Command2"), "");
      ASSERT_EQ(screen.wait_for_view(), "") << "DOWN's click never showed";
    }
    request_close(session.display(), *window);
    const std::optional<ExitStatus> status = program.wait_exit(kStartTimeout);
    ASSERT_TRUE(status) << "the window did not close";
    EXPECT_TRUE(status->success()) << status->describe();
    EXPECT_EQ(program.stderr_text(), "");
  }
}

}  // namespace
}  // namespace tolvenar::testing
