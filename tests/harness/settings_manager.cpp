/*
 * Publishes one integer setting, Xft/DPI, as a property on an unmapped window, and makes that
 * window findable by having it own a selection. start() writes the property, takes the selection
 * and announces the new owner; later writes replace the property, which clients watching the
 * window see as a property change. The window ties the steps together, since it both carries the
 * settings and owns the selection.
 */
#include "settings_manager.h"

#include <array>
#include <cstdint>

namespace tolvenar::testing {

// Claims nothing yet; start() does that. The connection is borrowed from the session, so this
// object has to be destroyed while that connection is still open. display_ is declared first
// because the other initialisers use it.
SettingsManager::SettingsManager(const XSession& session)
    : display_(session.display()),
      selection_(XInternAtom(display_, "_XSETTINGS_S0", False)),
      settings_(XInternAtom(display_, "_XSETTINGS_SETTINGS", False)),
      window_(XCreateSimpleWindow(display_, session.root(), 0, 0, 1, 1, 0, 0, 0)) {}

SettingsManager::~SettingsManager() {
  XDestroyWindow(display_, window_);
  // Waits until the server has handled the destruction, so the selection is already given up when
  // the destructor returns.
  XSync(display_, False);
}

void SettingsManager::start(int dpi) {
  // The property must be there before the announcement, since a client may read it as soon as
  // MANAGER arrives.
  set_dpi(dpi);
  XSetSelectionOwner(display_, selection_, window_, CurrentTime);
  XEvent manager{};
  manager.xclient.type = ClientMessage;
  manager.xclient.window = DefaultRootWindow(display_);
  manager.xclient.message_type = XInternAtom(display_, "MANAGER", False);
  manager.xclient.format = 32;
  manager.xclient.data.l[0] = CurrentTime;
  manager.xclient.data.l[1] = static_cast<long>(selection_);
  manager.xclient.data.l[2] = static_cast<long>(window_);
  XSendEvent(display_, DefaultRootWindow(display_), False, StructureNotifyMask, &manager);
  XSync(display_, False);
}

void SettingsManager::set_dpi(int dpi) {
  set_dpi_unsynced(dpi);
  XSync(display_, False);
}

void SettingsManager::set_dpi_unsynced(int dpi) {
  // Least significant byte first: the byte order, a serial, one setting; then the setting's
  // type (integer), its name's length and name padded to four, its serial and its value.
  const auto value = static_cast<std::uint32_t>(dpi) * 1024U;
  // For 96 dpi the value is 98304, or 0x00018000, so the last four bytes are 0x00, 0x80, 0x01,
  // 0x00. A negative dpi wraps: -1 ends in 0x00, 0xFC, 0xFF, 0xFF. Both serials stay 0 on every
  // write.
  const std::array<unsigned char, 32> settings{0,
                                               0,
                                               0,
                                               0,
                                               1,
                                               0,
                                               0,
                                               0,
                                               1,
                                               0,
                                               0,
                                               0,
                                               0,
                                               0,
                                               7,
                                               0,
                                               'X',
                                               'f',
                                               't',
                                               '/',
                                               'D',
                                               'P',
                                               'I',
                                               0,
                                               0,
                                               0,
                                               0,
                                               0,
                                               static_cast<unsigned char>(value),
                                               static_cast<unsigned char>(value >> 8U),
                                               static_cast<unsigned char>(value >> 16U),
                                               static_cast<unsigned char>(value >> 24U)};
  XChangeProperty(display_, window_, settings_, settings_, 8, PropModeReplace, settings.data(),
                  static_cast<int>(settings.size()));
  XFlush(display_);
}

}  // namespace tolvenar::testing
