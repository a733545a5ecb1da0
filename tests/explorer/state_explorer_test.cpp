// Random walks through the states a person, the desktop and a screen reader put the program
// in, each from a seed: clicks and keys, a button held across other events, the dpi changed
// through the resources and through a settings manager (refused values and bursts among
// them), the window minimised or left for another, storms of Expose, a reader's actions and
// queries. After every step the window must show what the model of the state reached shows
// at the dpi in force, stand where it stood, and the reader's tree must be the core's. A walk
// that fails is shrunk to the fewest steps that still fail, each try replayed from a fresh
// start, and printed so that it can be replayed alone:
//   TOLVENAR_EXPLORE_ACTIONS='click:Command3 xrdb:120 ...'  replays that list alone;
//   TOLVENAR_EXPLORE_SEED=N, TOLVENAR_EXPLORE_WALKS=K       walks seeds N .. N+K-1;
//   TOLVENAR_EXPLORE_STEPS=S                                 steps per walk;
//   TOLVENAR_EXPLORE_BURSTS=steady|any                       whether a burst of dpis may pass
//                               through other supported ones (any, the default);
//   TOLVENAR_EXPLORE_SHRINK=0                                a failure as found, unshrunk;
//   TOLVENAR_EXPLORE_LIST=1                                  the walks printed, not taken.
// Without them the fixed seeds below run, a bounded part of every test run.
#include <gtest/gtest.h>

#include "accessibility_bus.h"
#include "form1_measures.h"
#include "form1_project.h"
#include "form1_screen.h"
#include "input.h"
#include "launcher.h"
#include "runtime/accessibility.h"
#include "runtime/runtime.h"
#include "runtime/units.h"
#include "settings_manager.h"
#include "wait.h"
#include "x_session.h"
#include "x_window.h"

// After gtest: Xlib's macros would break its headers.
#include <atspi/atspi.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace tolvenar::testing {
namespace {

using Clock = std::chrono::steady_clock;

// ---- The actions, and the model of what each does.

enum class Kind {
  click,              // a click on a button
  space,              // Space on the focused button
  enter,              // Return on the focused button
  tab,                // Tab: the focus to the next button
  shift_tab,          // Shift+Tab: to the one before
  press,              // a button pressed and held
  release_on,         // the held button released on itself, wherever it stands now
  release_elsewhere,  // released on bare background: no click
  xrdb,               // Xft.dpi written in RESOURCE_MANAGER, as xrdb -merge does
  xrdb_other,         // another resource written beside it
  xrdb_delete,        // RESOURCE_MANAGER deleted
  xrdb_burst,         // several writes of Xft.dpi, none waited for
  xsettings,          // a settings manager's Xft/DPI (started when there is none)
  xsettings_burst,    // several of its writes, none waited for
  xsettings_end,      // the manager ends, giving its selection up
  minimise,
  restore,
  focus_away,      // another window takes the focus
  focus_back,      // the program's window is activated again
  expose,          // a storm of Expose events from the server
  reader_do,       // a screen reader's DoAction on a button
  reader_text,     // the credits' text and every character's extents
  reader_extents,  // the hit test at each button's centre
  monitor,         // under Wine: WM_DPICHANGED for a monitor of another scale
};

struct KindInfo {
  Kind kind;
  const char* name;
  bool argument;
};

constexpr KindInfo kKinds[] = {
    {Kind::click, "click", true},
    {Kind::space, "space", false},
    {Kind::enter, "return", false},
    {Kind::tab, "tab", false},
    {Kind::shift_tab, "shift-tab", false},
    {Kind::press, "press", true},
    {Kind::release_on, "release-on", false},
    {Kind::release_elsewhere, "release-elsewhere", false},
    {Kind::xrdb, "xrdb", true},
    {Kind::xrdb_other, "xrdb-other", false},
    {Kind::xrdb_delete, "xrdb-delete", false},
    {Kind::xrdb_burst, "xrdb-burst", true},
    {Kind::xsettings, "xsettings", true},
    {Kind::xsettings_burst, "xsettings-burst", true},
    {Kind::xsettings_end, "xsettings-end", false},
    {Kind::minimise, "minimise", false},
    {Kind::restore, "restore", false},
    {Kind::focus_away, "focus-away", false},
    {Kind::focus_back, "focus-back", false},
    {Kind::expose, "expose", false},
    {Kind::reader_do, "reader-do", true},
    {Kind::reader_text, "reader-text", false},
    {Kind::reader_extents, "reader-extents", false},
    {Kind::monitor, "monitor", true},
};

const KindInfo& info(Kind kind) {
  return *std::find_if(std::begin(kKinds), std::end(kKinds),
                       [&](const KindInfo& k) { return k.kind == kind; });
}

struct Action {
  Kind kind = Kind::click;
  std::string argument;  // a button, a dpi, or dpis joined by '/'
};

std::string text_of(const Action& action) {
  std::string text = info(action.kind).name;
  if (info(action.kind).argument) {
    text += ":" + action.argument;
  }
  return text;
}

std::string text_of(const std::vector<Action>& actions) {
  std::string text;
  for (const Action& action : actions) {
    if (!text.empty()) {
      text += ' ';
    }
    text += text_of(action);
  }
  return text;
}

std::vector<Action> parse_actions(const std::string& text) {
  std::vector<Action> actions;
  std::istringstream in(text);
  std::string word;
  while (in >> word) {
    const std::size_t colon = word.find(':');
    const std::string name = word.substr(0, colon);
    const auto* found = std::find_if(std::begin(kKinds), std::end(kKinds),
                                     [&](const KindInfo& k) { return name == k.name; });
    if (found == std::end(kKinds) || found->argument != (colon != std::string::npos)) {
      throw std::invalid_argument("not an action: '" + word + "'");
    }
    actions.push_back({found->kind, colon == std::string::npos ? "" : word.substr(colon + 1)});
  }
  return actions;
}

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::istringstream in(text);
  std::string part;
  while (std::getline(in, part, separator)) {
    parts.push_back(part);
  }
  return parts;
}

constexpr int kScreenDpi = 96;  // the test's X server's

// A whole number the way the program must read one; anything else is no dpi at all.
std::optional<int> dpi_value(const std::string& text) {
  if (text.empty() || text.size() > 6 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  return std::stoi(text);
}

// Everything about the state a walk reached that the screen and the reader must show.
struct WalkState {
  std::optional<std::string> resource_dpi;  // Xft.dpi as written, when RESOURCE_MANAGER has it
  bool other_resource = false;
  std::optional<int> manager_dpi;  // while a settings manager runs
  std::size_t focus = 0;           // in the focus chain
  bool active = true;              // the window has the keyboard focus
  bool minimised = false;
  std::optional<std::string> held;  // the button held down
  int monitor_dpi = kScreenDpi;     // under Wine
};

// One dpi for every state: the settings manager's where one runs, else Xft.dpi, else the
// screen's. A value the program does not support leaves the dpi in force.
int dpi_in_force(const WalkState& state, int current) {
  std::optional<int> wanted = kScreenDpi;
  if (!native_launcher()) {
    wanted = state.monitor_dpi;
  } else if (state.manager_dpi) {
    wanted = state.manager_dpi;
  } else if (state.resource_dpi) {
    wanted = dpi_value(*state.resource_dpi);
  }
  return wanted && supported_dots_per_inch(*wanted) ? *wanted : current;
}

const std::vector<std::string>& buttons() {
  static const std::vector<std::string> names = [] {
    const std::unique_ptr<Form> form = build_form(form1_project(), kScreenDpi);
    std::vector<std::string> chain;
    for (const Element* button : form->focus_chain()) {
      chain.emplace_back(button->name());
    }
    return chain;
  }();
  return names;
}

std::size_t chain_index(const std::string& button) {
  return static_cast<std::size_t>(std::find(buttons().begin(), buttons().end(), button) -
                                  buttons().begin());
}

// Whether the action can be taken in this state; one that cannot (a release with nothing
// held, say, once a shrink has dropped the press) is passed over, there and in a replay.
bool possible(const WalkState& s, const Action& a) {
  const bool at_hand = !s.minimised && !s.held && s.active;
  switch (a.kind) {
    case Kind::click:
    case Kind::space:
    case Kind::enter:
    case Kind::tab:
    case Kind::shift_tab:
    case Kind::press:
    case Kind::reader_do:
    case Kind::focus_away:
      return at_hand;
    case Kind::release_on:
    case Kind::release_elsewhere:
      return s.held.has_value();
    case Kind::minimise:
      return !s.minimised && !s.held;
    case Kind::restore:
      return s.minimised;
    case Kind::focus_back:
      return !s.active && !s.minimised;
    case Kind::xsettings_end:
      return s.manager_dpi.has_value();
    case Kind::monitor:
      // The test's Windows program takes the change on a press of the right button on its
      // window, which it must be able to take.
      return at_hand;
    default:
      return true;
  }
}

// The handlers' answer to a click, on the model form.
class ModelClicks : public RuntimeHost {
 public:
  void report_runtime_error(const RuntimeError& error) override {
    throw std::runtime_error("the model's handler failed: " + runtime_error_message(error));
  }
  [[noreturn]] void end_program(int status) override {
    throw std::runtime_error("the model ended with status " + std::to_string(status));
  }
};

void model_click(Form& form, const std::string& button) {
  ModelClicks host;
  dispatch_event(form1_project(), form, button, Event::click, host);
}

// What the action does to the state and to the model form.
void advance(WalkState& s, Form& form, const Action& a) {
  const std::size_t n = buttons().size();
  const auto last_of = [](const std::string& list) { return split(list, '/').back(); };
  switch (a.kind) {
    case Kind::click:
      s.focus = chain_index(a.argument);  // a button takes the focus with the click
      model_click(form, a.argument);
      break;
    case Kind::space:
    case Kind::enter:
      model_click(form, buttons()[s.focus]);
      break;
    case Kind::tab:
      s.focus = (s.focus + 1) % n;
      break;
    case Kind::shift_tab:
      s.focus = (s.focus + n - 1) % n;
      break;
    case Kind::press:
      s.held = a.argument;
      s.focus = chain_index(a.argument);
      break;
    case Kind::release_on:
      model_click(form, *s.held);
      s.held.reset();
      break;
    case Kind::release_elsewhere:
      s.held.reset();
      break;
    case Kind::xrdb:
      s.resource_dpi = a.argument;
      break;
    case Kind::xrdb_other:
      s.other_resource = true;
      break;
    case Kind::xrdb_delete:
      s.resource_dpi.reset();
      s.other_resource = false;
      break;
    case Kind::xrdb_burst:
      s.resource_dpi = last_of(a.argument);
      break;
    case Kind::xsettings:
      s.manager_dpi = std::stoi(a.argument);
      break;
    case Kind::xsettings_burst:
      s.manager_dpi = std::stoi(last_of(a.argument));
      break;
    case Kind::xsettings_end:
      s.manager_dpi.reset();
      break;
    case Kind::minimise:
      s.minimised = true;
      break;
    case Kind::restore:  // the taskbar's restore activates the window too
      s.minimised = false;
      s.active = true;
      break;
    case Kind::focus_away:
      s.active = false;
      break;
    case Kind::focus_back:
      s.active = true;
      break;
    case Kind::reader_do:
      model_click(form, a.argument);
      break;
    case Kind::monitor:
      s.monitor_dpi = std::stoi(a.argument);
      break;
    case Kind::expose:
    case Kind::reader_text:
    case Kind::reader_extents:
      break;
  }
  form.set_dots_per_inch(dpi_in_force(s, form.dots_per_inch()));
}

// ---- Walks from a seed.

// The generator's own arithmetic, so that a seed names the same walk on every standard
// library.
class Dice {
 public:
  explicit Dice(std::uint32_t seed) : engine_(seed) {}
  std::size_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(engine_() % n); }
  template <typename T>
  const T& pick(const std::vector<T>& from) {
    return from[below(from.size())];
  }

 private:
  std::mt19937 engine_;
};

// Dpis a desktop offers, and values the program must refuse. The largest supported one keeps
// the window inside the test's screen.
const std::vector<std::string>& supported_dpis() {
  static const std::vector<std::string> dpis = {"96", "108", "120", "144", "168"};
  return dpis;
}
const std::vector<std::string>& refused_resource_dpis() {
  static const std::vector<std::string> dpis = {"23", "961", "0", "many", "1e308", "-144"};
  return dpis;
}
const std::vector<std::string>& refused_manager_dpis() {
  static const std::vector<std::string> dpis = {"0", "1", "23", "961", "4000"};
  return dpis;
}

struct Weighted {
  Kind kind;
  int weight;
};

// How often each kind of action is drawn, where it can be taken.
const std::vector<Weighted>& weights() {
  static const std::vector<Weighted> native = {
      {Kind::click, 8},          {Kind::space, 2},
      {Kind::enter, 1},          {Kind::tab, 2},
      {Kind::shift_tab, 1},      {Kind::press, 2},
      {Kind::release_on, 3},     {Kind::release_elsewhere, 2},
      {Kind::xrdb, 4},           {Kind::xrdb_other, 1},
      {Kind::xrdb_delete, 1},    {Kind::xrdb_burst, 1},
      {Kind::xsettings, 2},      {Kind::xsettings_burst, 1},
      {Kind::xsettings_end, 1},  {Kind::minimise, 1},
      {Kind::restore, 4},        {Kind::focus_away, 1},
      {Kind::focus_back, 4},     {Kind::expose, 1},
      {Kind::reader_do, 2},      {Kind::reader_text, 1},
      {Kind::reader_extents, 1},
  };
  static const std::vector<Weighted> wine = {
      {Kind::click, 8},      {Kind::space, 2},
      {Kind::enter, 1},      {Kind::tab, 2},
      {Kind::shift_tab, 1},  {Kind::press, 2},
      {Kind::release_on, 3}, {Kind::release_elsewhere, 2},
      {Kind::monitor, 4},    {Kind::focus_away, 1},
      {Kind::focus_back, 4}, {Kind::expose, 1},
      {Kind::minimise, 1},   {Kind::restore, 4},
  };
  return native_launcher() ? native : wine;
}

Action draw(Dice& dice, const WalkState& state, bool steady_bursts) {
  for (;;) {
    int total = 0;
    for (const Weighted& w : weights()) {
      total += w.weight;
    }
    auto roll = static_cast<int>(dice.below(static_cast<std::size_t>(total)));
    Kind kind = weights().front().kind;
    for (const Weighted& w : weights()) {
      if (roll < w.weight) {
        kind = w.kind;
        break;
      }
      roll -= w.weight;
    }
    Action action{kind, {}};
    // A burst ends on a value the program takes: after one it refuses, the dpi in force
    // would be whichever of the values before it the program happened to read. A steady
    // burst takes no other value on the way; any other burst may leave the program to read
    // some of its values on the way, or none, and must end where a fresh start stands.
    const auto some_dpis = [&](const std::vector<std::string>& refused) {
      std::string list;
      const std::size_t count = 2 + dice.below(5);
      for (std::size_t i = 0; i < count; ++i) {
        const bool last = i + 1 == count;
        const bool good = dice.below(4) != 0 && (last || !steady_bursts);
        const std::string& dpi = last || good ? dice.pick(supported_dpis()) : dice.pick(refused);
        list += (list.empty() ? "" : "/") + dpi;
      }
      return list;
    };
    const auto one_dpi = [&](const std::vector<std::string>& refused) {
      return dice.below(4) != 0 ? dice.pick(supported_dpis()) : dice.pick(refused);
    };
    switch (kind) {
      case Kind::click:
      case Kind::press:
      case Kind::reader_do:
        action.argument = dice.pick(buttons());
        break;
      case Kind::xrdb:
        action.argument = one_dpi(refused_resource_dpis());
        break;
      case Kind::xrdb_burst:
        action.argument = some_dpis(refused_resource_dpis());
        break;
      case Kind::xsettings:
        action.argument = one_dpi(refused_manager_dpis());
        break;
      case Kind::xsettings_burst:
        action.argument = some_dpis(refused_manager_dpis());
        break;
      case Kind::monitor:
        action.argument = dice.pick(supported_dpis());
        break;
      default:
        break;
    }
    if (possible(state, action)) {
      return action;
    }
  }
}

std::vector<Action> walk_of(std::uint32_t seed, std::size_t steps, bool steady_bursts) {
  Dice dice(seed);
  WalkState state;
  const std::unique_ptr<Form> form = build_form(form1_project(), kScreenDpi);
  std::vector<Action> walk;
  while (walk.size() < steps) {
    walk.push_back(draw(dice, state, steady_bursts));
    advance(state, *form, walk.back());
  }
  return walk;
}

// ---- The reader: a client of the session's accessibility bus.

struct Unref {
  void operator()(void* object) const { g_object_unref(object); }
};
using Accessible = std::unique_ptr<AtspiAccessible, Unref>;

std::string taken(gchar* text) {
  std::string copy = text == nullptr ? "" : text;
  g_free(text);
  return copy;
}

// An error of the reader's library, as text; empty when there was none.
class Said {
 public:
  Said() = default;
  Said(const Said&) = delete;
  Said& operator=(const Said&) = delete;
  ~Said() {
    if (error_ != nullptr) {
      g_error_free(error_);
    }
  }
  GError** out() { return &error_; }
  std::string text() const { return error_ == nullptr ? "" : error_->message; }

 private:
  GError* error_ = nullptr;
};

std::vector<std::string> states_of(AtspiAccessible* object) {
  atspi_accessible_clear_cache(object);
  AtspiStateSet* set = atspi_accessible_get_state_set(object);
  std::vector<std::string> states;
  for (const auto& [state, name] :
       {std::pair{ATSPI_STATE_VISIBLE, "visible"}, std::pair{ATSPI_STATE_SHOWING, "showing"},
        std::pair{ATSPI_STATE_FOCUSABLE, "focusable"}, std::pair{ATSPI_STATE_FOCUSED, "focused"}}) {
    if (set != nullptr && atspi_state_set_contains(set, state) != 0) {
      states.emplace_back(name);
    }
  }
  if (set != nullptr) {
    g_object_unref(set);
  }
  return states;
}

std::vector<std::string> states_of(const AccessibleState& state) {
  std::vector<std::string> states;
  for (const auto& [on, name] :
       {std::pair{state.visible, "visible"}, std::pair{state.showing, "showing"},
        std::pair{state.focusable, "focusable"}, std::pair{state.focused, "focused"}}) {
    if (on) {
      states.emplace_back(name);
    }
  }
  return states;
}

std::string text_of(const std::vector<std::string>& words) {
  std::string text = "{";
  for (const std::string& word : words) {
    text += (text.size() > 1 ? " " : "") + word;
  }
  return text + "}";
}

std::string text_of(const PixelRect& r) {
  std::ostringstream out;
  out << r.x << "," << r.y << " " << r.width << "x" << r.height;
  return out.str();
}

PixelRect extents_of(AtspiAccessible* object, AtspiCoordType coordinates, std::string& problem) {
  AtspiComponent* component = atspi_accessible_get_component_iface(object);
  if (component == nullptr) {
    problem = "no component";
    return {};
  }
  Said said;
  AtspiRect* rect = atspi_component_get_extents(component, coordinates, said.out());
  g_object_unref(component);
  if (rect == nullptr) {
    problem = "no extents: " + said.text();
    return {};
  }
  const PixelRect got{rect->x, rect->y, rect->width, rect->height};
  g_free(rect);
  return got;
}

// The application of process `pid` on the bus, once it has registered.
Accessible find_application(pid_t pid) {
  Accessible found;
  wait_until(kStartTimeout, [&] {
    const Accessible desktop(atspi_get_desktop(0));
    const int count = atspi_accessible_get_child_count(desktop.get(), nullptr);
    for (int i = 0; i < count && !found; ++i) {
      Accessible app(atspi_accessible_get_child_at_index(desktop.get(), i, nullptr));
      if (app && atspi_accessible_get_process_id(app.get(), nullptr) == static_cast<guint>(pid) &&
          atspi_accessible_get_child_count(app.get(), nullptr) == 1) {
        found = std::move(app);
      }
    }
    return found != nullptr;
  });
  return found;
}

// ---- The session every walk runs in.

// The server, its accessibility bus and the reader's one connection to it, for the whole
// binary: each walk starts a program of its own.
struct Desk {
  XSession session{kScreenDpi};
  std::optional<AccessibilityBus> bus;
  bool reader = false;

  Desk() {
    if (!native_launcher()) {
      return;  // the Windows program's reader is MSAA's, which this client does not speak
    }
    bus.emplace(session);
    setenv("DISPLAY", session.display_name().c_str(), 1);
    unsetenv("AT_SPI_BUS_ADDRESS");
    reader = atspi_init() == 0;
    atspi_set_timeout(5000, 15000);
  }
  Display* display() const { return session.display(); }
};

Desk& desk() {
  static Desk made;
  return made;
}

void write_resources(const std::string& text) {
  Display* d = desk().display();
  XChangeProperty(d, desk().session.root(), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(text.data()),
                  static_cast<int>(text.size()));
}

void delete_resources() {
  XDeleteProperty(desk().display(), desk().session.root(), XA_RESOURCE_MANAGER);
  XSync(desk().display(), False);
}

std::string resources_of(const WalkState& s) {
  std::string text;
  if (s.resource_dpi) {
    text += "Xft.dpi:\t" + *s.resource_dpi + "\n";
  }
  if (s.other_resource) {
    text += "Xcursor.size:\t24\n";
  }
  return text;
}

// A started program on the desk, found on the screen and, natively, on the reader's bus.
struct Started {
  std::optional<Program> program;
  std::optional<Form1Screen> screen;
  Accessible application;
  Accessible frame;
};

std::string start_program(Started& started, int dpi) {
  Desk& d = desk();
  started.screen.emplace(d.session, dpi);
  if (native_launcher()) {
    Environment env = d.session.environment();
    env.emplace_back("XDG_RUNTIME_DIR", d.bus->runtime_folder());
    SpawnOptions spawn({e2e_options().program}, env);
    spawn.unset_env = {"AT_SPI_BUS_ADDRESS", "NO_AT_BRIDGE"};
    started.program.emplace(ChildProcess(spawn));
  } else {
    started.program.emplace(launcher().start(d.session, dpi));
  }
  const std::string problem = started.screen->wait_for_start();
  if (!problem.empty()) {
    return problem + "; stderr: " + started.program->stderr_text();
  }
  if (!wait_until(kStartTimeout, [&] {
        return is_inside(d.display(), input_focus(d.display()), started.screen->window());
      })) {
    return "the window never got the keyboard focus";
  }
  if (d.reader) {
    started.application = find_application(started.program->pid());
    if (!started.application) {
      return "the program never came on the reader's bus";
    }
    started.frame.reset(atspi_accessible_get_child_at_index(started.application.get(), 0, nullptr));
    if (!started.frame) {
      return "the application has no frame";
    }
  }
  return {};
}

void end_program(Started& started) {
  started.frame.reset();
  started.application.reset();
  started.program.reset();
  wait_until(kActionTimeout, [&] {
    return !find_window_by_title(desk().display(), "Tolvenar", std::chrono::milliseconds(0));
  });
}

Accessible child_for(const Started& started, const AccessibleTree& tree, std::string_view name) {
  const Form& form = started.screen->model();
  return Accessible(atspi_accessible_get_child_at_index(
      started.frame.get(), static_cast<int>(tree.index_of(form.element(name))) - 1, nullptr));
}

// What a fresh start at one dpi shows in the credits view, and where its reader puts each
// character of the credits: the oracle for every walk that reaches that view at that dpi.
struct Reference {
  RgbaImage credits;
  std::vector<PixelRect> characters;  // window coordinates
};

std::vector<PixelRect> character_extents(AtspiAccessible* label, std::string& problem) {
  std::vector<PixelRect> rects;
  AtspiText* text = atspi_accessible_get_text_iface(label);
  if (text == nullptr) {
    problem = "the credits have no text";
    return rects;
  }
  const int count = atspi_text_get_character_count(text, nullptr);
  for (int offset = 0; offset < count && problem.empty(); ++offset) {
    Said said;
    AtspiRect* r =
        atspi_text_get_character_extents(text, offset, ATSPI_COORD_TYPE_WINDOW, said.out());
    if (r == nullptr) {
      problem = "no extents for character " + std::to_string(offset) + ": " + said.text();
      break;
    }
    rects.push_back({r->x, r->y, r->width, r->height});
    g_free(r);
  }
  g_object_unref(text);
  return rects;
}

const Reference& reference_at(int dpi) {
  static std::map<int, Reference> cache;
  const auto found = cache.find(dpi);
  if (found != cache.end()) {
    return found->second;
  }
  Reference made;
  Started fresh;
  // The dpi a fresh start reads: natively the desktop's resource, under Wine the prefix's.
  if (native_launcher() && dpi != kScreenDpi) {
    write_resources("Xft.dpi:\t" + std::to_string(dpi) + "\n");
    XSync(desk().display(), False);
  } else {
    delete_resources();
  }
  std::string problem = start_program(fresh, dpi);
  if (problem.empty()) {
    problem = fresh.screen->click("Command3");
  }
  if (problem.empty()) {
    problem = fresh.screen->wait_for_view();
  }
  if (problem.empty()) {
    made.credits = fresh.screen->surface();
  }
  if (problem.empty() && desk().reader) {
    AccessibleTree tree(fresh.screen->model());
    const Accessible label = child_for(fresh, tree, "Label1");
    made.characters = character_extents(label.get(), problem);
  }
  end_program(fresh);
  delete_resources();  // only now: the program would follow it
  if (!problem.empty()) {
    throw std::runtime_error("the fresh start at " + std::to_string(dpi) + " dpi: " + problem);
  }
  return cache.emplace(dpi, std::move(made)).first->second;
}

// The dpis at which a walk shows the credits: their references are made before it starts.
std::vector<int> credits_dpis(const std::vector<Action>& actions) {
  std::vector<int> dpis;
  WalkState state;
  const std::unique_ptr<Form> form = build_form(form1_project(), kScreenDpi);
  for (const Action& action : actions) {
    if (!possible(state, action)) {
      continue;
    }
    advance(state, *form, action);
    if (form->element("Label1").visible() &&
        std::find(dpis.begin(), dpis.end(), form->dots_per_inch()) == dpis.end()) {
      dpis.push_back(form->dots_per_inch());
    }
  }
  return dpis;
}

// The states a change of dpi met in a walk: a fault that shows only where two states meet
// needs a walk that takes them together.
struct Meetings {
  int credits = 0;
  int focus_away = 0;
  int held = 0;
  int minimised = 0;
};

Meetings meetings_of(const std::vector<Action>& actions) {
  Meetings met;
  WalkState state;
  const std::unique_ptr<Form> form = build_form(form1_project(), kScreenDpi);
  for (const Action& action : actions) {
    if (!possible(state, action)) {
      continue;
    }
    const bool credits = form->element("Label1").visible();
    const int dpi = form->dots_per_inch();
    advance(state, *form, action);
    if (form->dots_per_inch() != dpi) {
      met.credits += credits ? 1 : 0;
      met.focus_away += state.active ? 0 : 1;
      met.held += state.held ? 1 : 0;
      met.minimised += state.minimised ? 1 : 0;
    }
  }
  return met;
}

std::string text_of(const Meetings& met) {
  std::ostringstream out;
  out << "dpi changes met the credits " << met.credits << ", the focus away " << met.focus_away
      << ", a held button " << met.held << ", the window minimised " << met.minimised;
  return out.str();
}

// ---- One walk on the screen.

struct Outcome {
  std::size_t failed_at = 0;  // the step, counted from 1; 0 when every step held
  std::string problem;
  std::vector<Action> taken;  // the steps taken, those passed over left out
  bool failed() const { return failed_at != 0; }
};

bool changes_dpi(Kind kind) {
  switch (kind) {
    case Kind::xrdb:
    case Kind::xrdb_other:
    case Kind::xrdb_delete:
    case Kind::xrdb_burst:
    case Kind::xsettings:
    case Kind::xsettings_burst:
    case Kind::xsettings_end:
    case Kind::monitor:
      return true;
    default:
      return false;
  }
}

// Far longer than the program takes to read a property and lay itself out again.
constexpr auto kQuietTime = std::chrono::milliseconds(200);

class Walk {
 public:
  explicit Walk(std::vector<Action> actions) : actions_(std::move(actions)) {}
  Walk(const Walk&) = delete;
  Walk& operator=(const Walk&) = delete;
  ~Walk() {
    if (state_.held) {
      fake_button(desk().session, false);  // no later start may find the button down
    }
    peer_.reset();
    manager_.reset();
    if (started_.program) {
      end_program(started_);
    }
    delete_resources();
  }

  Outcome run() {
    Outcome outcome;
    for (const int dpi : credits_dpis(actions_)) {
      reference_at(dpi);
    }
    if (!native_launcher()) {
      // The test's Windows program takes its changes in this order.
      std::string steps;
      for (const Action& a : actions_) {
        if (a.kind == Kind::monitor) {
          steps += (steps.empty() ? "" : ",") + a.argument;
        }
      }
      setenv("TOLVENAR_TEST_DPI_STEPS", steps.c_str(), 1);
    }
    delete_resources();
    outcome.problem = start_program(started_, kScreenDpi);
    if (!outcome.problem.empty()) {
      outcome.failed_at = 1;
      outcome.problem = "at start: " + outcome.problem;
      return outcome;
    }
    tree_.emplace(model());
    centre_ = centre();
    for (const Action& action : actions_) {
      if (!possible(state_, action)) {
        continue;
      }
      outcome.taken.push_back(action);
      std::string problem;
      try {
        const int dpi_before = model().dots_per_inch();
        take(action);
        advance(state_, model(), action);
        if (changes_dpi(action.kind) && model().dots_per_inch() == dpi_before) {
          // Nothing must change: the window showing the state before is no proof until the
          // program has had the time to take the change.
          std::this_thread::sleep_for(kQuietTime);
        }
        problem = check(action);
      } catch (const std::exception& e) {
        problem = e.what();
      }
      if (!problem.empty()) {
        outcome.failed_at = outcome.taken.size();
        outcome.problem = problem;
        return outcome;
      }
    }
    return outcome;
  }

 private:
  Form& model() { return started_.screen->model(); }
  Display* display() const { return desk().display(); }
  Window window() const { return started_.screen->window(); }

  RootPoint on_root(PixelPoint client) const {
    const RootPoint origin = client_origin(display(), window());
    return {origin.x + client.x, origin.y + client.y};
  }

  RootPoint centre() const {
    const RootPoint origin = client_origin(display(), window());
    const WindowSize size = client_size(display(), window());
    return {origin.x + size.width / 2, origin.y + size.height / 2};
  }

  // Bare background in every view and at every dpi: left of the chart, at the bottom.
  PixelPoint background_point() { return {1, model().client_size().height - 2}; }

  void take(const Action& a) {
    const XSession& session = desk().session;
    switch (a.kind) {
      case Kind::click: {
        const PixelPoint c = started_.screen->centre_of(a.argument);
        click_at(session, window(), c.x, c.y);
        break;
      }
      case Kind::space:
        press_keys(session, {"space"});
        break;
      case Kind::enter:
        press_keys(session, {"Return"});
        break;
      case Kind::tab:
        press_keys(session, {"Tab"});
        break;
      case Kind::shift_tab:
        press_keys(session, {"shift+Tab"});
        break;
      case Kind::press:
        fake_motion(session, on_root(started_.screen->centre_of(a.argument)));
        fake_button(session, true);
        break;
      case Kind::release_on:
        // Where the button stands now: a change of dpi may have moved it under the pointer.
        fake_motion(session, on_root(started_.screen->centre_of(*state_.held)));
        fake_button(session, false);
        break;
      case Kind::release_elsewhere:
        fake_motion(session, on_root(background_point()));
        fake_button(session, false);
        break;
      case Kind::xrdb:
      case Kind::xrdb_other:
      case Kind::xrdb_delete: {
        WalkState next = state_;
        advance(next, *scratch_form(), a);
        if (next.resource_dpi || next.other_resource) {
          write_resources(resources_of(next));
        } else {
          XDeleteProperty(display(), session.root(), XA_RESOURCE_MANAGER);
        }
        XSync(display(), False);
        break;
      }
      case Kind::xrdb_burst:
        for (const std::string& dpi : split(a.argument, '/')) {
          WalkState next = state_;
          next.resource_dpi = dpi;
          write_resources(resources_of(next));
          XFlush(display());
        }
        XSync(display(), False);
        break;
      case Kind::xsettings:
        if (!manager_) {
          manager_.emplace(session);
          manager_->start(std::stoi(a.argument));
        } else {
          manager_->set_dpi(std::stoi(a.argument));
        }
        break;
      case Kind::xsettings_burst: {
        const std::vector<std::string> dpis = split(a.argument, '/');
        if (!manager_) {
          manager_.emplace(session);
          manager_->start(std::stoi(dpis.front()));
        }
        for (const std::string& dpi : dpis) {
          manager_->set_dpi_unsynced(std::stoi(dpi));
        }
        XSync(display(), False);
        break;
      }
      case Kind::xsettings_end:
        manager_.reset();
        break;
      case Kind::minimise:
        minimise(session, window());
        break;
      case Kind::restore:
        restore(session, window());
        break;
      case Kind::focus_away:
        take_focus_away();
        break;
      case Kind::focus_back:
        restore(session, window());
        peer_.reset();
        break;
      case Kind::expose:
        for (int i = 0; i < 200; ++i) {
          XClearArea(display(), window(), 0, 0, 0, 0, True);
        }
        XSync(display(), False);
        break;
      case Kind::reader_do:
        reader_do(a.argument);
        break;
      case Kind::monitor:
        click_at(session, window(), background_point().x, background_point().y, 1, 3);
        break;
      case Kind::reader_text:
      case Kind::reader_extents:
        break;  // queries: checked below
    }
  }

  Form* scratch_form() {
    if (!scratch_) {
      scratch_ = build_form(form1_project(), kScreenDpi);
    }
    return scratch_.get();
  }

  // Another program's small window, in a corner clear of ours, takes the focus.
  struct Peer {
    Display* display;
    Window window;
    explicit Peer(Display* d)
        : display(d),
          window(XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 32, 32, 0, 0, 0xffffff)) {
      XStoreName(d, window, "Elsewhere");
      XSizeHints hints{};
      hints.flags = USPosition | USSize;
      XSetWMNormalHints(d, window, &hints);
      XMapWindow(d, window);
      XSync(d, False);
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;
    ~Peer() {
      XDestroyWindow(display, window);
      XSync(display, False);
    }
  };

  void take_focus_away() {
    peer_.emplace(display());
    const std::optional<Window> shown =
        find_window_by_title(display(), "Elsewhere", kActionTimeout);
    if (!shown) {
      throw std::runtime_error("the other window never showed");
    }
    restore(desk().session, *shown);
  }

  void reader_do(const std::string& button) {
    if (!desk().reader) {
      return;
    }
    const Accessible child = child_for(started_, *tree_, button);
    AtspiAction* action = child ? atspi_accessible_get_action_iface(child.get()) : nullptr;
    if (action == nullptr) {
      throw std::runtime_error(button + " has no action for the reader");
    }
    Said said;
    const bool done = atspi_action_do_action(action, 0, said.out()) != 0;
    g_object_unref(action);
    if (!done) {
      throw std::runtime_error(button + "'s action was refused: " + said.text());
    }
  }

  // Empty when the screen, the place and the reader's tree are the model's.
  std::string check(const Action& action) {
    if (!started_.program->running()) {
      return gone();
    }
    std::string problem;
    if (!state_.minimised) {
      problem = check_view();
      if (problem.empty()) {
        problem = check_place();
      }
    }
    if (problem.empty() && desk().reader) {
      problem = check_tree();
      if (problem.empty() && action.kind == Kind::reader_text) {
        problem = check_text();
      }
      if (problem.empty() && action.kind == Kind::reader_extents && !state_.minimised) {
        problem = check_hits();
      }
    }
    if (!started_.program->running()) {
      return gone();
    }
    // Natively the program says nothing while it runs (Wine has its own words on stderr).
    if (problem.empty() && native_launcher() && !started_.program->stderr_text().empty()) {
      problem = "the program said: " + started_.program->stderr_text();
    }
    return problem;
  }

  std::string gone() {
    const std::optional<ExitStatus> status = started_.program->wait_exit(kActionTimeout);
    return "the program ended (" + (status ? status->describe() : std::string("?")) +
           "); stderr:\n" + started_.program->stderr_text();
  }

  // The model's view; in the credits view the fresh start's, pixel for pixel.
  std::string check_view() {
    const Form& form = model();
    const bool credits = form.element("Label1").visible();
    const Reference* expected = credits ? &reference_at(form.dots_per_inch()) : nullptr;
    std::string problem = "never looked";
    wait_until(kActionTimeout, [&] {
      if (!started_.program->running()) {
        return true;
      }
      const RgbaImage shot = screenshot(display(), window());
      problem = started_.screen->difference(shot);
      if (problem.empty() && expected != nullptr) {
        problem = first_difference(
            crop(shot, 0, 0, expected->credits.width, expected->credits.height), expected->credits);
        if (!problem.empty()) {
          problem = "the credits differ from a fresh start's: " + problem;
        }
      }
      return problem.empty();
    });
    if (!started_.program->running()) {
      return gone();
    }
    return problem.empty()
               ? ""
               : "the view at " + std::to_string(form.dots_per_inch()) + " dpi: " + problem;
  }

  // Centred where it started: a fresh start at any dpi is centred on the same point. Under
  // Wine the window is scaled about its centre while Wine draws the title bar at the
  // system's dpi: the centre moves by half the title bar's growth, some 9 px at 168 dpi.
  std::string check_place() {
    const int slack = native_launcher() ? 1 : 12;
    RootPoint now = centre();
    const bool kept = wait_until(kActionTimeout, [&] {
      now = centre();
      return std::abs(now.x - centre_.x) <= slack && std::abs(now.y - centre_.y) <= slack;
    });
    if (kept) {
      return size_hints();
    }
    std::ostringstream out;
    out << "the client area's centre moved from " << centre_.x << "," << centre_.y << " to "
        << now.x << "," << now.y;
    return out.str();
  }

  // The window manager is held to the client size at the dpi in force (min = max). Wine
  // sets its own hints, as the Windows window's style makes them.
  std::string size_hints() const {
    if (!native_launcher()) {
      return {};
    }
    const PixelSize client = started_.screen->model().client_size();
    const std::optional<SizeHints> hints = normal_hints(display(), window());
    if (hints && hints->has_min && hints->has_max && hints->min_width == client.width &&
        hints->max_width == client.width && hints->min_height == client.height &&
        hints->max_height == client.height) {
      return {};
    }
    std::ostringstream out;
    out << "the size hints are not " << client.width << "x" << client.height << " alone";
    if (hints) {
      out << ": min " << hints->min_width << "x" << hints->min_height << ", max "
          << hints->max_width << "x" << hints->max_height;
    }
    return out.str();
  }

  // Each node's states and rectangle against the core's tree of the model.
  std::string check_tree() {
    const Form& form = model();
    const bool has_focus = state_.active && !state_.minimised;
    tree_->set_focus(has_focus ? &form.element(buttons()[state_.focus]) : nullptr);
    tree_->set_window_showing(!state_.minimised);
    std::string problem;
    wait_until(kActionTimeout, [&] {
      problem.clear();
      const RootPoint origin = state_.minimised ? RootPoint{} : client_origin(display(), window());
      for (std::size_t i = 0; i < tree_->size() && problem.empty(); ++i) {
        const AccessibleNode node = tree_->node(i);
        const Accessible object =
            i == AccessibleTree::kFrame
                ? Accessible(static_cast<AtspiAccessible*>(g_object_ref(started_.frame.get())))
                : Accessible(atspi_accessible_get_child_at_index(started_.frame.get(),
                                                                 static_cast<int>(i) - 1, nullptr));
        const std::string what = std::string(node.name.substr(0, 12));
        if (!object) {
          problem = "no accessible for " + what;
          break;
        }
        const std::vector<std::string> got = states_of(object.get());
        const std::vector<std::string> want = states_of(node.state);
        if (i != AccessibleTree::kFrame && got != want) {
          problem = what + "'s states are " + text_of(got) + ", the core's " + text_of(want);
          break;
        }
        if (state_.minimised) {
          continue;  // a window off the screen has no place to check
        }
        const PixelRect expected{node.rect.x + origin.x, node.rect.y + origin.y, node.rect.width,
                                 node.rect.height};
        const PixelRect rect = extents_of(object.get(), ATSPI_COORD_TYPE_SCREEN, problem);
        if (problem.empty() && rect != expected) {
          problem =
              what + " is at " + text_of(rect) + " on the screen, the core's " + text_of(expected);
        }
      }
      return problem.empty();
    });
    return problem.empty() ? "" : "the reader's tree: " + problem;
  }

  // The credits as a fresh start at this dpi reads them: the text, each character's place.
  std::string check_text() {
    const Accessible label = child_for(started_, *tree_, "Label1");
    AtspiText* text = label ? atspi_accessible_get_text_iface(label.get()) : nullptr;
    if (text == nullptr) {
      return "the credits have no text";
    }
    Said said;
    const std::string read = taken(atspi_text_get_text(text, 0, -1, said.out()));
    g_object_unref(text);
    if (read != kCreditsRead) {
      return "the reader reads the credits as '" + read + "' " + said.text();
    }
    if (!model().element("Label1").visible()) {
      return {};
    }
    const Reference& expected = reference_at(model().dots_per_inch());
    std::string problem;
    const std::vector<PixelRect> got = character_extents(label.get(), problem);
    for (std::size_t i = 0; i < got.size() && problem.empty(); ++i) {
      if (i >= expected.characters.size() || got[i] != expected.characters[i]) {
        problem = "character " + std::to_string(i) + " is at " + text_of(got[i]) +
                  ", a fresh start's at " +
                  (i < expected.characters.size() ? text_of(expected.characters[i]) : "none");
      }
    }
    if (problem.empty() && got.size() != expected.characters.size()) {
      problem = std::to_string(got.size()) + " characters, a fresh start's " +
                std::to_string(expected.characters.size());
    }
    return problem.empty() ? "" : "the credits' text: " + problem;
  }

  // The reader's hit test at each button's centre finds that button.
  std::string check_hits() {
    AtspiComponent* frame = atspi_accessible_get_component_iface(started_.frame.get());
    if (frame == nullptr) {
      return "the frame has no component";
    }
    std::string problem;
    for (const std::string& button : buttons()) {
      const RootPoint at = on_root(started_.screen->centre_of(button));
      const Accessible found(atspi_component_get_accessible_at_point(
          frame, at.x, at.y, ATSPI_COORD_TYPE_SCREEN, nullptr));
      const std::string name =
          found ? taken(atspi_accessible_get_name(found.get(), nullptr)) : "nothing";
      const std::string caption = std::string(accessible_name(model().element(button).record()));
      if (name != caption) {
        problem = "the hit test at " + button + "'s centre finds " + name;
        break;
      }
    }
    g_object_unref(frame);
    return problem;
  }

  std::vector<Action> actions_;
  Started started_;
  WalkState state_;
  std::optional<AccessibleTree> tree_;
  RootPoint centre_;
  std::optional<SettingsManager> manager_;
  std::optional<Peer> peer_;
  std::unique_ptr<Form> scratch_;
};

Outcome run_walk(const std::vector<Action>& actions) {
  Walk walk(actions);
  return walk.run();
}

std::string environment(const char* name, const std::string& otherwise) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : otherwise;
}

// The kind of a failure, so that a shrink keeps to the fault it began with: a walk cut
// short may well fail otherwise, on another fault.
std::string kind_of_failure(const std::string& problem) {
  for (const char* kind :
       {"the program ended", "the program said", "the view", "the client area's centre",
        "the size hints", "the reader's tree", "the credits' text", "the hit test"}) {
    if (problem.starts_with(kind)) {
      return kind;
    }
  }
  return problem;
}

// The fewest steps that still fail the same way, each try replayed from a fresh start: the
// steps after the failing one go, then chunks, halving, then single steps, until none can.
std::vector<Action> shrink(const Outcome& failed, std::size_t& replays) {
  std::vector<Action> best(failed.taken.begin(),
                           failed.taken.begin() + static_cast<std::ptrdiff_t>(failed.failed_at));
  const std::string kind = kind_of_failure(failed.problem);
  const auto still_fails = [&](const std::vector<Action>& candidate) {
    ++replays;
    const Outcome outcome = run_walk(candidate);
    if (outcome.failed() && kind_of_failure(outcome.problem) == kind) {
      best.assign(outcome.taken.begin(),
                  outcome.taken.begin() + static_cast<std::ptrdiff_t>(outcome.failed_at));
      return true;
    }
    return false;
  };
  for (std::size_t chunk = std::max<std::size_t>(best.size() / 2, 1); chunk >= 1; chunk /= 2) {
    bool removed = true;
    while (removed) {
      removed = false;
      for (std::size_t start = 0; start < best.size();) {
        std::vector<Action> candidate = best;
        candidate.erase(
            candidate.begin() + static_cast<std::ptrdiff_t>(start),
            candidate.begin() + static_cast<std::ptrdiff_t>(std::min(start + chunk, best.size())));
        if (!candidate.empty() && still_fails(candidate)) {
          removed = true;  // best is the candidate's failing prefix now
        } else {
          start += chunk;
        }
      }
    }
    if (chunk == 1) {
      break;
    }
  }
  return best;
}

// A failure's report: the seed, the step, what went wrong, and the shrunk walk to replay.
std::string report(const std::string& walk_name, const Outcome& outcome, double seconds) {
  std::ostringstream out;
  out << walk_name << " failed at step " << outcome.failed_at << " after " << seconds
      << " s: " << outcome.problem << "\n  the walk: " << text_of(outcome.taken) << "\n";
  if (environment("TOLVENAR_EXPLORE_SHRINK", "1") == "0") {
    return out.str();
  }
  std::cout << out.str() << "  shrinking it...\n" << std::flush;
  std::size_t replays = 0;
  const auto started = Clock::now();
  const std::vector<Action> shortest = shrink(outcome, replays);
  const Outcome again = run_walk(shortest);
  out << "  shrunk in " << replays << " replays ("
      << std::chrono::duration<double>(Clock::now() - started).count() << " s) to "
      << shortest.size() << " steps, which fail with: "
      << (again.failed() ? again.problem : std::string("(nothing: the failure is not repeatable)"))
      << "\n  replay alone: TOLVENAR_EXPLORE_ACTIONS='" << text_of(shortest) << "' "
      << ::testing::internal::GetArgvs().front() << " --gtest_filter=StateExplorer.*";
  if (!native_launcher()) {
    out << " --launcher=" << e2e_options().launcher << " --program=" << e2e_options().program;
  }
  return out.str();
}

// The seeds every test run walks: together they take each kind of action in several states
// (the credits, a held button, the minimised window, the focus away) across a change of dpi.
constexpr std::uint32_t kFixedSeeds[] = {1, 3, 4, 9};
constexpr std::size_t kFixedSteps = 40;
// Under Wine the changes of dpi come from the program's own thread, on a right click, so
// they meet the credits alone of those states; each start and change takes longer there.
constexpr std::uint32_t kFixedSeedsUnderWine[] = {2, 5, 6};
constexpr std::size_t kFixedStepsUnderWine = 24;
// Walks that once left the window off the place a fresh start at the last dpi gives it, run
// natively with the fixed seeds, each as it was found.
constexpr std::string_view kFixedReplays[] = {
    // A change while minimised, then back: the window manager holds the move back and
    // reports the old place meanwhile.
    "minimise xsettings:168 xsettings-end restore",
    "minimise xrdb:168 xrdb-delete restore",
    // Changes over a second apart while minimised: the old place reported meanwhile is no move.
    "xsettings-burst:144/96/144 minimise xsettings-burst:168/108/4000/96/96 xrdb:120 xrdb:96 "
    "xrdb-burst:108/168/96/-144/96 xsettings-burst:108/120/1/96 xrdb:120 xsettings-end restore",
    // A second change read before the window manager carried out the first; the race is lost
    // about one burst in ten, so the walk takes several.
    "xsettings-burst:120/96 xsettings-burst:120/96 xsettings-burst:144/96 xsettings-burst:120/96 "
    "xrdb-burst:120/96 xrdb-burst:168/96 xrdb-burst:120/96 xsettings-burst:120/96",
};

TEST(StateExplorer, EveryStepOfEachWalkShowsTheModelsState) {
  const std::string replay = environment("TOLVENAR_EXPLORE_ACTIONS", "");
  std::vector<std::pair<std::string, std::vector<Action>>> walks;
  if (!replay.empty()) {
    walks.emplace_back("the replayed walk", parse_actions(replay));
  } else {
    const std::size_t steps = std::stoul(
        environment("TOLVENAR_EXPLORE_STEPS",
                    std::to_string(native_launcher() ? kFixedSteps : kFixedStepsUnderWine)));
    std::vector<std::uint32_t> seeds(std::begin(kFixedSeeds), std::end(kFixedSeeds));
    if (!native_launcher()) {
      seeds.assign(std::begin(kFixedSeedsUnderWine), std::end(kFixedSeedsUnderWine));
    }
    const std::string first = environment("TOLVENAR_EXPLORE_SEED", "");
    if (!first.empty()) {
      seeds.clear();
      const auto count = std::stoul(environment("TOLVENAR_EXPLORE_WALKS", "1"));
      for (std::uint32_t i = 0; i < count; ++i) {
        seeds.push_back(static_cast<std::uint32_t>(std::stoul(first)) + i);
      }
    }
    const bool steady = environment("TOLVENAR_EXPLORE_BURSTS", "any") == "steady";
    for (const std::uint32_t seed : seeds) {
      walks.emplace_back("seed " + std::to_string(seed) + (steady ? " (steady bursts)" : ""),
                         walk_of(seed, steps, steady));
    }
    if (first.empty() && native_launcher()) {
      for (const std::string_view fixed : kFixedReplays) {
        walks.emplace_back("the walk '" + std::string(fixed) + "'",
                           parse_actions(std::string(fixed)));
      }
    }
  }
  if (replay.empty() && environment("TOLVENAR_EXPLORE_SEED", "").empty() && native_launcher()) {
    // The fixed walks must keep taking a change of dpi in each of the states it can meet.
    Meetings all;
    for (const auto& walk : walks) {
      const Meetings met = meetings_of(walk.second);
      all.credits += met.credits;
      all.focus_away += met.focus_away;
      all.held += met.held;
      all.minimised += met.minimised;
    }
    EXPECT_TRUE(all.credits > 0 && all.focus_away > 0 && all.held > 0 && all.minimised > 0)
        << "the fixed walks together: " << text_of(all);
  }
  if (environment("TOLVENAR_EXPLORE_LIST", "0") == "1") {
    for (const auto& [name, actions] : walks) {
      std::cout << name << ": " << text_of(actions) << "\n";
    }
    return;
  }
  if (native_launcher()) {
    ASSERT_TRUE(desk().reader) << "the reader could not connect to the session's bus";
  }
  for (const auto& [name, actions] : walks) {
    const auto started = Clock::now();
    const Outcome outcome = run_walk(actions);
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    std::cout << name << ": " << outcome.taken.size() << " steps in " << seconds << " s; "
              << text_of(meetings_of(outcome.taken)) << "\n"
              << std::flush;
    if (outcome.failed()) {
      ADD_FAILURE() << report(name, outcome, seconds);
      return;  // one shrunk failure is enough to read
    }
  }
}

}  // namespace
}  // namespace tolvenar::testing
