/*
 * Reads a window property through one bounded request to the X server, and hands back a copy only
 * where the reply has the wanted format and type. Xlib's buffer goes to a unique_ptr as soon as
 * the request has succeeded, so every later return frees it.
 */
#include "x_property.h"

#include <memory>

namespace tolvenar::fltk {

namespace {

struct XFreeDeleter {
  void operator()(void* data) const { XFree(data); }
};

// One read of at most `max_longs` 32-bit units, as the server hands it over; none where the
// request fails or the window has no such property.
struct PropertyRead {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  std::unique_ptr<unsigned char, XFreeDeleter> data;
};

std::optional<PropertyRead> read_property(Display* display, Window window, Atom property, Atom type,
                                          long max_longs) {
  PropertyRead read;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, property, 0, max_longs, False, type, &read.type,
                         &read.format, &read.count, &read.after, &data) != Success ||
      data == nullptr) {
    // Xlib reports Success for a missing property too; only the null data tells it apart.
    return std::nullopt;
  }
  read.data.reset(data);
  return read;
}

}  // namespace

std::optional<std::vector<long>> long_property(Display* display, Window window, Atom property,
                                               Atom type, long max_items) {
  const std::optional<PropertyRead> read =
      read_property(display, window, property, type, max_items);
  if (!read || read->format != 32 || read->type != type) {
    return std::nullopt;
  }
  // Xlib stores 32-bit items as C longs, 8 bytes each on 64-bit Linux, so stepping by a 32-bit
  // type would misread them.
  const auto* items = reinterpret_cast<const long*>(read->data.get());
  return std::vector<long>(items, items + read->count);
}

std::optional<std::vector<std::uint8_t>> byte_property(Display* display, Window window,
                                                       Atom property, Atom type) {
  const std::optional<PropertyRead> read =
      read_property(display, window, property, type, kMaxPropertyBytes / 4);
  // Anything left in `after` means the value was cut off at the limit, and it is refused;
  // long_property keeps the first items instead.
  if (!read || read->format != 8 || read->after != 0 ||
      (type != AnyPropertyType && read->type != type)) {
    return std::nullopt;
  }
  return std::vector<std::uint8_t>(read->data.get(), read->data.get() + read->count);
}

}  // namespace tolvenar::fltk
