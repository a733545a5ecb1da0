#include "desktop_dpi.h"

#include "desktop_settings.h"
#include "runtime/units.h"
#include "x_property.h"

#include <FL/Fl.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <X11/Xresource.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tolvenar::fltk {

namespace {

// What a desktop that names no dpi has.
constexpr int kFallbackDotsPerInch = 96;

struct XrmDatabaseDeleter {
  void operator()(_XrmHashBucketRec* database) const { XrmDestroyDatabase(database); }
};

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

int screen_size_dots_per_inch(Display* display) {
  const int screen = DefaultScreen(display);
  const int width_mm = DisplayWidthMM(display, screen);
  if (width_mm > 0) {
    const double from_size = DisplayWidth(display, screen) * 25.4 / width_mm;
    if (supported_dots_per_inch(from_size)) {
      return static_cast<int>(std::lround(from_size));
    }
  }
  return kFallbackDotsPerInch;
}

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
  const Result<std::optional<double>> dpi = xsettings_xft_dpi(*bytes);
  if (dpi && dpi.value()) {
    settings_dpi_ = dpi.value();
  }
}

}  // namespace tolvenar::fltk
