#include "x_property.h"

#include <memory>

namespace tolvenar::fltk {

namespace {

struct XFreeDeleter {
  void operator()(void* data) const { XFree(data); }
};

}  // namespace

std::optional<std::vector<long>> long_property(Display* display, Window window, Atom property,
                                               Atom type, long max_items) {
  Atom actual_type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, property, 0, max_items, False, type, &actual_type,
                         &format, &count, &after, &data) != Success ||
      data == nullptr) {
    return std::nullopt;
  }
  const std::unique_ptr<unsigned char, XFreeDeleter> owned(data);
  if (format != 32 || actual_type != type) {
    return std::nullopt;
  }
  const auto* items = reinterpret_cast<const long*>(data);
  return std::vector<long>(items, items + count);
}

std::optional<std::vector<std::uint8_t>> byte_property(Display* display, Window window,
                                                       Atom property, Atom type) {
  Atom actual_type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, property, 0, kMaxPropertyBytes / 4, False, type,
                         &actual_type, &format, &count, &after, &data) != Success ||
      data == nullptr) {
    return std::nullopt;
  }
  const std::unique_ptr<unsigned char, XFreeDeleter> owned(data);
  if (format != 8 || after != 0 || (type != AnyPropertyType && actual_type != type)) {
    return std::nullopt;
  }
  return std::vector<std::uint8_t>(data, data + count);
}

}  // namespace tolvenar::fltk
