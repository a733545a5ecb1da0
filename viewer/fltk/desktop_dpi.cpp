#include "desktop_dpi.h"

#include "screen.h"
#include "x_property.h"

#include <FL/Fl.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <X11/Xresource.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tolvenar::fltk {

namespace {

struct XrmDatabaseDeleter {
  void operator()(_XrmHashBucketRec* database) const { XrmDestroyDatabase(database); }
};

// The settings' fields in the byte order their first byte names.
class SettingsReader {
 public:
  SettingsReader(std::span<const std::uint8_t> bytes, bool big_endian)
      : bytes_(bytes), big_endian_(big_endian) {}

  bool has(std::size_t count) const { return count <= bytes_.size() - at_; }
  std::size_t offset() const { return at_; }
  void skip(std::size_t count) { at_ += count; }
  std::uint32_t card(std::size_t size) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < size; ++i) {
      const std::uint8_t byte = bytes_[at_ + (big_endian_ ? i : size - 1 - i)];
      value = (value << 8U) | byte;
    }
    at_ += size;
    return value;
  }
  std::string_view text(std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(bytes_.data() + at_), size);
    at_ += size;
    return text;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  bool big_endian_;
  std::size_t at_ = 0;
};

constexpr std::size_t padded(std::size_t size) { return (size + 3U) & ~std::size_t{3}; }

DecodeFailure settings_failure(std::size_t offset, const std::string& what) {
  return {"settings offset " + std::to_string(offset) + ": " + what};
}

}  // namespace

DecodeResult<std::optional<double>> xsettings_xft_dpi(std::span<const std::uint8_t> settings) {
  // Byte order, three unused, serial, number of settings.
  if (settings.size() < 12) {
    return settings_failure(0, "header of " + std::to_string(settings.size()) + " bytes, not 12");
  }
  if (settings[0] > 1) {
    return settings_failure(0, "byte order " + std::to_string(settings[0]) + " is not 0 or 1");
  }
  SettingsReader in(settings, settings[0] == 1);
  in.skip(8);
  const std::uint32_t count = in.card(4);
  std::optional<double> dpi;
  for (std::uint32_t n = 0; n < count; ++n) {
    // Type, one unused, the name's length, the name padded to 4, the serial of its change.
    const std::size_t start = in.offset();
    if (!in.has(4)) {
      return settings_failure(start, "setting " + std::to_string(n) + " runs past the end");
    }
    const std::uint32_t type = in.card(1);
    in.skip(1);
    const std::uint32_t name_length = in.card(2);
    if (!in.has(padded(name_length) + 4)) {
      return settings_failure(start, "setting " + std::to_string(n) + ": name runs past the end");
    }
    const std::string_view name = in.text(name_length);
    in.skip(padded(name_length) - name_length + 4);
    const std::size_t value_at = in.offset();
    switch (type) {
      case 0: {  // an integer
        if (!in.has(4)) {
          return settings_failure(value_at, "integer runs past the end");
        }
        const auto value = static_cast<std::int32_t>(in.card(4));
        if (name == "Xft/DPI") {
          dpi = value / 1024.0;
        }
        break;
      }
      case 1: {  // a string: its length, then its bytes padded to 4
        if (!in.has(4)) {
          return settings_failure(value_at, "string length runs past the end");
        }
        const std::uint32_t length = in.card(4);
        if (!in.has(padded(length))) {
          return settings_failure(
              value_at, "string of " + std::to_string(length) + " bytes runs past the end");
        }
        in.skip(padded(length));
        break;
      }
      case 2:  // a colour: four 16-bit channels
        if (!in.has(8)) {
          return settings_failure(value_at, "colour runs past the end");
        }
        in.skip(8);
        break;
      default:
        return settings_failure(start, "type " + std::to_string(type) + " is not 0, 1 or 2");
    }
  }
  return dpi;
}

namespace {

using ResourceDatabase = std::unique_ptr<_XrmHashBucketRec, XrmDatabaseDeleter>;

std::optional<double> xft_dpi_in(XrmDatabase database) {
  char* type = nullptr;
  XrmValue value{};
  if (database == nullptr ||
      XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) == False ||
      value.addr == nullptr) {
    return std::nullopt;
  }
  return std::strtod(value.addr, nullptr);
}

// The root window's resources, read as far as the bound: one longer counts as none.
ResourceDatabase root_resources(Display* display) {
  XrmInitialize();
  std::optional<std::vector<std::uint8_t>> bytes =
      byte_property(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER, XA_STRING);
  if (!bytes) {
    return ResourceDatabase(XrmGetStringDatabase(""));
  }
  bytes->push_back(0);
  return ResourceDatabase(XrmGetStringDatabase(reinterpret_cast<const char*>(bytes->data())));
}

}  // namespace

std::optional<double> xft_dpi_resource(const char* resources) {
  if (resources == nullptr) {
    return std::nullopt;
  }
  XrmInitialize();
  const ResourceDatabase database(XrmGetStringDatabase(resources));
  return xft_dpi_in(database.get());
}

double desktop_dots_per_inch(std::optional<double> settings_manager,
                             std::optional<double> resources, double screen) {
  if (settings_manager) {
    return *settings_manager;
  }
  return resources ? *resources : screen;
}

DesktopDpiWatch::DesktopDpiWatch(Display* display, PeerEventFilter& events)
    : display_(display),
      events_(&events),
      resource_manager_(XA_RESOURCE_MANAGER),
      settings_selection_(XInternAtom(
          display, ("_XSETTINGS_S" + std::to_string(DefaultScreen(display))).c_str(), False)),
      settings_property_(XInternAtom(display, "_XSETTINGS_SETTINGS", False)),
      manager_(XInternAtom(display, "MANAGER", False)) {
  const Window root = DefaultRootWindow(display_);
  // Added to whatever the toolkit selects there: a second XSelectInput would replace it. The
  // structure events bring a settings manager's MANAGER message when one starts.
  XWindowAttributes attributes{};
  XGetWindowAttributes(display_, root, &attributes);
  XSelectInput(display_, root,
               attributes.your_event_mask | PropertyChangeMask | StructureNotifyMask);
  events_->add_handler(handle, this);
  // Watched from here on: what changes from now shows as an event, so it is read after.
  ResourceDatabase resources = root_resources(display_);
  resources_dpi_ = xft_dpi_in(resources.get());
  // The display's own lookups take these, the same as the program read, instead of parsing
  // the property Xlib fetched whole when it opened the display; the display keeps them.
  XrmSetDatabase(display_, resources.release());
  find_settings_manager();
  read_settings();
  dpi_ = desktop_dots_per_inch(settings_dpi_, resources_dpi_, screen_size_dots_per_inch(display_));
  followed_ = dpi_;
}

DesktopDpiWatch::~DesktopDpiWatch() {
  events_->remove_handler(handle, this);
  Fl::remove_timeout(read_again, this);
}

void DesktopDpiWatch::follow(std::function<void(double)> changed) {
  changed_ = std::move(changed);
  if (dpi_ != followed_) {
    followed_ = dpi_;
    changed_(dpi_);
  }
}

int DesktopDpiWatch::handle(void* event, void* self) {
  static_cast<DesktopDpiWatch*>(self)->on_event(*static_cast<const XEvent*>(event));
  return 0;  // FLTK still handles the event
}

// Each event only says what to read again: the reading waits for the end of a run of
// notifications, so that a thousand of them cost one read.
void DesktopDpiWatch::on_event(const XEvent& event) {
  const Window root = DefaultRootWindow(display_);
  if (event.type == PropertyNotify && event.xproperty.window == root &&
      event.xproperty.atom == resource_manager_) {
    resources_stale_ = true;
  } else if (event.type == PropertyNotify && settings_owner_ != None &&
             event.xproperty.window == settings_owner_ &&
             event.xproperty.atom == settings_property_) {
    settings_stale_ = true;
  } else if ((event.type == ClientMessage && event.xclient.window == root &&
              event.xclient.message_type == manager_ && event.xclient.format == 32 &&
              static_cast<Atom>(event.xclient.data.l[1]) == settings_selection_) ||
             (event.type == DestroyNotify && settings_owner_ != None &&
              event.xdestroywindow.window == settings_owner_)) {
    // A manager started, or the one watched is gone and another may have taken the
    // selection already: the owner is asked for again.
    manager_stale_ = true;
  } else {
    return;
  }
  stale();
}

namespace {

// How long the desktop's notifications stop before the program reads. A read is a round trip,
// and the server's answer comes behind every event it holds for the program then: Xlib takes
// them all into its queue at once, and keeps the queue's memory after. While a peer floods,
// the server holds ever more of them; the queue the program has read being empty for a moment
// does not mean the server's is, as the server writes out what it holds only from time to
// time. A quiet this long means the flood has ended and the program has read what it left.
constexpr double kQuietSeconds = 0.05;

}  // namespace

void DesktopDpiWatch::stale() {
  noted_ = true;
  if (!reading_due_) {
    reading_due_ = true;
    Fl::add_timeout(kQuietSeconds, read_again, this);
  }
}

void DesktopDpiWatch::read_again(void* self) {
  auto* watch = static_cast<DesktopDpiWatch*>(self);
  // Another notification since, or anything at all come in unread: not quiet yet. Looking
  // asks the server for nothing.
  if (watch->noted_ || XEventsQueued(watch->display_, QueuedAfterReading) != 0) {
    watch->noted_ = false;
    Fl::repeat_timeout(kQuietSeconds, read_again, self);
    return;
  }
  watch->reading_due_ = false;
  if (watch->manager_stale_) {
    watch->manager_stale_ = false;
    watch->find_settings_manager();
    watch->settings_stale_ = true;
  }
  if (watch->settings_stale_) {
    watch->settings_stale_ = false;
    watch->read_settings();
  }
  if (watch->resources_stale_) {
    watch->resources_stale_ = false;
    const ResourceDatabase resources = root_resources(watch->display_);
    watch->resources_dpi_ = xft_dpi_in(resources.get());
  }
  watch->dpi_ = desktop_dots_per_inch(watch->settings_dpi_, watch->resources_dpi_,
                                      screen_size_dots_per_inch(watch->display_));
  // Anything else that changed changes nothing.
  if (watch->dpi_ != watch->followed_ && watch->changed_) {
    watch->followed_ = watch->dpi_;
    watch->changed_(watch->dpi_);
  }
}

// The program's own windows are no manager's, whatever a client says: their event masks are
// the toolkit's.
bool DesktopDpiWatch::ours(Window window) const {
  return window == DefaultRootWindow(display_) || fl_find(window) != nullptr;
}

// The owner's events are selected before its settings are read, and the owner is asked for
// again after that: one that changed meanwhile is watched instead. Added to what the program
// selects there already, never in its place.
void DesktopDpiWatch::find_settings_manager() {
  constexpr int kTries = 4;
  Window owner = XGetSelectionOwner(display_, settings_selection_);
  for (int n = 0; n < kTries && owner != None; ++n) {
    if (ours(owner)) {
      owner = None;
      break;
    }
    // A manager gone meanwhile makes these fail quietly; it is no longer the owner then.
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display_, owner, &attributes) != 0) {
      XSelectInput(display_, owner,
                   attributes.your_event_mask | PropertyChangeMask | StructureNotifyMask);
    }
    const Window now = XGetSelectionOwner(display_, settings_selection_);
    if (now == owner) {
      break;
    }
    owner = now;
  }
  settings_owner_ = owner;
}

void DesktopDpiWatch::read_settings() {
  settings_dpi_.reset();
  if (settings_owner_ == None) {
    return;
  }
  const std::optional<std::vector<std::uint8_t>> bytes =
      byte_property(display_, settings_owner_, settings_property_, AnyPropertyType);
  if (!bytes) {
    return;
  }
  const DecodeResult<std::optional<double>> dpi = xsettings_xft_dpi(*bytes);
  if (dpi && dpi.value()) {
    settings_dpi_ = dpi.value();
  }
}

}  // namespace tolvenar::fltk
