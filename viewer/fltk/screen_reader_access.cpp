#include "screen_reader_access.h"

#include "atk_library.h"

#include <FL/Fl.H>
#include <FL/x.H>

#include <cstdio>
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

}  // namespace

ScreenReaderAccess::ScreenReaderAccess(Form& form, FormWindow& window)
    : form_(&form), window_(&window) {}

ScreenReaderAccess::~ScreenReaderAccess() {
  if (bridge_) {
    Fl::remove_check(before_wait, this);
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
  std::string failure;
  const AtkLibrary* atk = load_atk_library(failure);
  if (atk == nullptr) {
    std::fprintf(stderr, "tolvenar: no screen reader support: %s\n", failure.c_str());
    return;
  }
  // The bridge connects to the bus named here, the one that just answered, and looks for
  // no other.
  setenv("AT_SPI_BUS_ADDRESS", address.c_str(), 1);
  const AccessibleTree& tree = tree_.emplace(*form_);
  loop_ = std::make_unique<GlibLoop>(*atk);
  publish();  // the tree as the window stands, before any object is made from it
  bridge_ = AtkBridge::start(*atk, tree, *this, failure);
  if (!failure.empty()) {
    std::fprintf(stderr, "tolvenar: no screen reader support: %s\n", failure.c_str());
  }
  if (bridge_) {
    Fl::add_check(before_wait, this);
  }
}

// The screen first, then the screen reader: what a click changed is drawn before the bus
// hears of it, and the reader's news never delays the pixels.
void ScreenReaderAccess::before_wait(void* self) {
  Fl::flush();
  static_cast<ScreenReaderAccess*>(self)->publish();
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
