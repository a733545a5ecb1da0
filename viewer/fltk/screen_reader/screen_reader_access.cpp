#include "screen_reader_access.h"

#include "atk_bridge.h"
#include "atk_library.h"
#include "bus_probe.h"
#include "form_window.h"
#include "glib_loop.h"
#include "say.h"

#include <FL/Fl.H>
#include <FL/x.H>

#include <X11/Xutil.h>

#include <array>
#include <cstdlib>
#include <string_view>

namespace tolvenar::fltk {

namespace {

// A bus on the same machine answers a greeting in well under a millisecond; one that has
// not answered in this time is as good as none. The window runs on meanwhile.
constexpr std::chrono::milliseconds kBusPatience{3000};

// The session's own switch for the bridges of every toolkit.
bool bridge_switched_off() {
  const char* off = std::getenv("NO_AT_BRIDGE");
  return off != nullptr && std::string_view(off) == "1";
}

// The key handler has no argument for whom: the one bridge's window.
ScreenReaderAccess* the_access = nullptr;

}  // namespace

ScreenReaderAccess::ScreenReaderAccess(Form& form, FormWindow& window)
    : form_(&form), window_(&window) {}

ScreenReaderAccess::~ScreenReaderAccess() {
  if (bridge_) {
    Fl::remove_check(before_wait, this);
  }
  if (the_access == this) {
    Fl::event_dispatch(nullptr);
    the_access = nullptr;
  }
  Fl::remove_timeout(clicked);
}

void ScreenReaderAccess::start() {
  if (bridge_switched_off()) {
    return;
  }
  const std::optional<std::string> address = named_accessibility_bus(fl_display);
  if (!address) {
    return;
  }
  probe_ = std::make_unique<BusProbe>(*address, kBusPatience, [this, address](bool answered) {
    probe_.reset();
    if (answered) {
      bus_answered(*address);
    }
  });
}

void ScreenReaderAccess::bus_answered(const std::string& address) {
  const Result<const AtkLibrary*> loaded = load_atk_library();
  if (!loaded) {
    say("no screen reader support: %s", loaded.error().c_str());
    return;
  }
  const AtkLibrary* atk = loaded.value();
  silence_glib(*atk);
  // The bridge connects to the bus named here, the one that just answered, and looks for
  // no other.
  setenv("AT_SPI_BUS_ADDRESS", address.c_str(), 1);
  // The bridge's connection is made away from the window, which a bus that answered the
  // probe and then stalls would otherwise freeze; once it works the bridge takes it over,
  // and one that never comes is no bus, as with the probe.
  connection_ = std::make_unique<BackgroundConnection>(
      [atk] { return atk->atspi_get_a11y_bus() != nullptr; }, kBusPatience,
      [this, atk](bool connected) {
        connection_.reset();
        if (connected) {
          this->connected(*atk);
        }
      });
}

void ScreenReaderAccess::connected(const AtkLibrary& atk) {
  const AccessibleTree& tree = tree_.emplace(*form_);
  loop_ = std::make_unique<GlibLoop>(atk);
  if (!loop_->owns_context()) {
    loop_.reset();
    say("no screen reader support: GLib's main context is another thread's");
    return;
  }
  publish();  // the tree as the window stands, before any object is made from it
  Result<std::unique_ptr<AtkBridge>> started = AtkBridge::start(atk, tree, *this);
  if (!started) {
    say("no screen reader support: %s", started.error().c_str());
    return;
  }
  bridge_ = std::move(started.value());
  Fl::add_check(before_wait, this);
  the_access = this;
  Fl::event_dispatch(dispatch);
}

// Every key goes to the reader's listeners first, as the toolkits' bridges do; what the
// reader takes (its own commands) the window never sees.
int ScreenReaderAccess::dispatch(int event, Fl_Window* window) {
  const XEvent* x = fl_xevent;
  if (the_access == nullptr || !the_access->bridge_ || (event != FL_KEYDOWN && event != FL_KEYUP) ||
      x == nullptr || (x->type != KeyPress && x->type != KeyRelease)) {
    return Fl::handle_(event, window);
  }
  XKeyEvent key = x->xkey;  // XLookupString takes it to change
  std::array<char, 16> typed{};
  KeySym keysym = NoSymbol;
  const int length =
      XLookupString(&key, typed.data(), static_cast<int>(typed.size() - 1), &keysym, nullptr);
  // A key that types nothing is told by its name ("Escape", "KP_Enter"), as readers expect.
  const bool printable =
      length > 0 && static_cast<unsigned char>(typed[0]) >= 0x20U && typed[0] != 0x7F;
  std::string text = printable ? std::string(typed.data(), static_cast<std::size_t>(length)) : "";
  if (!printable) {
    const char* name = XKeysymToString(keysym);
    text = name != nullptr ? name : "";
  }
  AtkKeyEventStruct atk_key{};
  atk_key.type = x->type == KeyPress ? ATK_KEY_EVENT_PRESS : ATK_KEY_EVENT_RELEASE;
  atk_key.state = key.state;
  atk_key.keyval = static_cast<guint>(keysym);
  atk_key.length = static_cast<gint>(text.size());
  atk_key.string = text.data();
  atk_key.keycode = static_cast<guint16>(key.keycode);
  atk_key.timestamp = static_cast<guint32>(key.time);
  if (the_access->bridge_->key_event(atk_key)) {
    return 1;
  }
  return Fl::handle_(event, window);
}

// The screen first, then the screen reader: what a click changed is drawn before the bus
// hears of it, and the reader's news never delays the pixels.
void ScreenReaderAccess::before_wait(void* self) {
  Fl::flush();
  auto* access = static_cast<ScreenReaderAccess*>(self);
  access->publish();
  access->bridge_->announce_if_due();
}

void ScreenReaderAccess::publish() {
  if (!tree_) {
    return;
  }
  const Fl_Widget* focus = Fl::focus();
  const Element* focused = nullptr;
  for (int i = 0; i < window_->children(); ++i) {
    if (const auto* button = dynamic_cast<const FormButton*>(window_->child(i));
        button != nullptr && button == focus) {
      focused = &button->element();
    }
  }
  tree_->set_focus(focused);
  tree_->set_window_showing(window_->shown() && window_->visible());
  const std::vector<AccessibleChange> changes = tree_->take_changes();
  if (bridge_ && !changes.empty()) {
    bridge_->publish(changes);
  }
}

const LabelLayout& ScreenReaderAccess::label_layout(const Element& label) const {
  return window_->layout().label_layout(label);
}

unsigned ScreenReaderAccess::layout_generation() const { return window_->layout().generation(); }

PixelPoint ScreenReaderAccess::client_origin_on_screen() const {
  int x = 0;
  int y = 0;
  Window child = 0;
  XTranslateCoordinates(fl_display, fl_xid(window_), RootWindow(fl_display, fl_screen), 0, 0, &x,
                        &y, &child);
  return {x, y};
}

FormButton* ScreenReaderAccess::button_of(const Element& element) const {
  for (int i = 0; i < window_->children(); ++i) {
    if (auto* button = dynamic_cast<FormButton*>(window_->child(i));
        button != nullptr && &button->element() == &element) {
      return button;
    }
  }
  return nullptr;
}

void ScreenReaderAccess::focus(const Element& button) {
  if (FormButton* widget = button_of(button)) {
    widget->take_focus();
  }
}

void ScreenReaderAccess::click(const Element& button) {
  if (FormButton* widget = button_of(button)) {
    Fl::add_timeout(0.0, clicked, widget);
  }
}

// The button's own callback, as a click with the mouse runs it; and like the mouse's, it
// does not reach the window while a message stands over it.
void ScreenReaderAccess::clicked(void* button) {
  if (Fl::modal() == nullptr) {
    static_cast<FormButton*>(button)->do_callback();
  }
}

}  // namespace tolvenar::fltk
