// Reading another client's window properties: each read bounded, each of one form only, so
// that whatever a property holds, the program reads no more than it asked for.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace tolvenar::fltk {

// A property of 32-bit items (atoms, cardinals) as Xlib hands them over, one long each, at
// most `max_items` of them; none when the window has no such property.
std::optional<std::vector<long>> long_property(Display* display, Window window, Atom property,
                                               Atom type, long max_items);

// An 8-bit property of `type` (any type where AnyPropertyType), whole; none when the window
// has none, it has another form, or it is longer than kMaxPropertyBytes.
std::optional<std::vector<std::uint8_t>> byte_property(Display* display, Window window,
                                                       Atom property, Atom type);

// Larger than any desktop's resources or settings; a property beyond it is not read whole and
// counts as none.
inline constexpr long kMaxPropertyBytes = 1L << 20;

}  // namespace tolvenar::fltk
