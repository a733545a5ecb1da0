/*
 * Lets tests look at windows from outside, through the X server: find them by title, read their
 * properties and place, ask them to close, and compare what the screen shows. The property readers
 * go through read_property() and check format and count themselves before they touch the data. The
 * screenshots end in screenshot_root(), and the waiting variants repeat them through wait_until().
 * A window may vanish between two requests; with X errors ignored, as XSession arranges, that
 * mostly shows up as an empty or zero result.
 */
#include "x_window.h"

#include "wait.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

namespace tolvenar::testing {

namespace {

// Memory that Xlib allocates has to go back through XFree, not delete.
struct XFreeDeleter {
  void operator()(void* data) const {
    if (data != nullptr) {
      XFree(data);
    }
  }
};

// XDestroyImage releases the pixel data together with the XImage structure.
struct XImageDeleter {
  void operator()(XImage* image) const { XDestroyImage(image); }
};

// A property's value as Xlib returns it. `count` is in items of `format` bits, not in bytes, and
// items of format 32 are stored as longs, which take eight bytes each on 64-bit Linux.
struct Property {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  std::unique_ptr<unsigned char, XFreeDeleter> data;
};

// Reads up to 1L << 24 units of four bytes, that is 64 MiB, in one request. A missing property
// still counts as success, with type None and format 0; one of another type than asked for gives
// its real type and no items. That is why callers test the fields and not just the pointer.
Property read_property(Display* display, Window window, Atom property,
                       Atom type = AnyPropertyType) {
  Property result;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, property, 0, 1L << 24, False, type, &result.type,
                         &result.format, &result.count, &after, &data) != Success) {
    return {};
  }
  result.data.reset(data);
  return result;
}

Atom atom(Display* display, std::string_view name) {
  return XInternAtom(display, std::string(name).c_str(), False);
}

// Accepts any property type with 8-bit items, so both STRING and UTF8_STRING are read, and returns
// the bytes unconverted. The length comes from the count, so embedded zero bytes are kept.
std::string text_property(Display* display, Window window, Atom property) {
  const Property p = read_property(display, window, property);
  if (!p.data || p.format != 8) {
    return {};
  }
  return std::string(reinterpret_cast<const char*>(p.data.get()), p.count);
}

// IsViewable requires the window and all its ancestors to be mapped, so a mapped window inside an
// unmapped one does not count. The attributes are read only if the request succeeded.
bool is_viewable(Display* display, Window window) {
  XWindowAttributes attributes;
  return XGetWindowAttributes(display, window, &attributes) != 0 &&
         attributes.map_state == IsViewable;
}

struct TreeNode {
  Window parent = 0;
  std::vector<Window> children;
};

// A window that is gone gives parent 0 and no children, which ends the walks up and down the tree
// quietly. Children come in stacking order, bottom first.
TreeNode query_tree(Display* display, Window window) {
  Window root_return = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, window, &root_return, &parent, &children, &count) == 0) {
    return {};
  }
  std::unique_ptr<Window, XFreeDeleter> owned(children);
  return {parent, std::vector<Window>(children, children + count)};
}

// Either name may match. Visibility is asked last, so the extra requests are spent only on windows
// whose title already fits.
bool titled(Display* display, Window window, std::string_view title) {
  return (wm_name(display, window) == title || net_wm_name(display, window) == title) &&
         is_viewable(display, window);
}

// Does not look below a match, so a titled window nested in another with the same title is not
// counted twice.
void collect_titled(Display* display, Window window, std::string_view title,
                    std::vector<Window>& found) {
  if (titled(display, window, title)) {
    found.push_back(window);
    return;
  }
  for (const Window child : query_tree(display, window).children) {
    collect_titled(display, child, title, found);
  }
}

// Depth first, testing a window before its children: of nested matches the outermost wins, and
// among siblings the lowest in the stacking order.
std::optional<Window> search_tree(Display* display, Window window, std::string_view title) {
  if (titled(display, window, title)) {
    return window;
  }
  for (const Window child : query_tree(display, window).children) {
    if (auto found = search_tree(display, child, title)) {
      return found;
    }
  }
  return std::nullopt;
}

// The number of zero bits below the mask: 0xFF0000 gives 16, so pixel 0x123456 yields red 0x12.
// The test for 0 keeps an empty mask from looping forever.
int mask_shift(unsigned long mask) {
  int shift = 0;
  while (mask != 0 && (mask & 1U) == 0) {
    mask >>= 1U;
    ++shift;
  }
  return shift;
}

}  // namespace

// Searches the whole tree afresh on each try, and at least once even with a timeout of 0, because
// wait_until() tests before it looks at the clock.
std::optional<Window> find_window_by_title(Display* display, std::string_view title,
                                           std::chrono::milliseconds timeout) {
  std::optional<Window> found;
  wait_until(timeout, [&] {
    found = search_tree(display, DefaultRootWindow(display), title);
    return found.has_value();
  });
  return found;
}

std::vector<Window> windows_by_title(Display* display, std::string_view title) {
  std::vector<Window> found;
  collect_titled(display, DefaultRootWindow(display), title, found);
  return found;
}

// Translates the window's own (0, 0) to root coordinates, which works however deeply a window
// manager has nested it. A failed request leaves 0, 0.
RootPoint client_origin(Display* display, Window window) {
  int x = 0;
  int y = 0;
  Window child = 0;
  XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
  return {x, y};
}

WindowSize client_size(Display* display, Window window) {
  XWindowAttributes attributes{};
  XGetWindowAttributes(display, window, &attributes);
  return {attributes.width, attributes.height};
}

// The result always has the requested size. The area is clipped to the screen first, because
// XGetImage fails for a root area that reaches beyond it; what lies outside stays opaque black.
// With x = -10 and width 100, x0 is 0 and x1 is 90, and screen column 0 lands in image column 10.
RgbaImage screenshot_root(Display* display, int x, int y, int width, int height) {
  RgbaImage image{.width = width,
                  .height = height,
                  .rgba = std::vector<std::uint8_t>(static_cast<std::size_t>(width) *
                                                    static_cast<std::size_t>(height) * 4U)};
  // Alpha is set here once, since the copy loop writes only the three colour bytes.
  for (std::size_t i = 3; i < image.rgba.size(); i += 4) {
    image.rgba[i] = 255;
  }
  const int screen_w = DisplayWidth(display, DefaultScreen(display));
  const int screen_h = DisplayHeight(display, DefaultScreen(display));
  const int x0 = std::max(x, 0);
  const int y0 = std::max(y, 0);
  const int x1 = std::min(x + width, screen_w);
  const int y1 = std::min(y + height, screen_h);
  if (x1 <= x0 || y1 <= y0) {
    return image;
  }
  const std::unique_ptr<XImage, XImageDeleter> owned(
      XGetImage(display, DefaultRootWindow(display), x0, y0, static_cast<unsigned>(x1 - x0),
                static_cast<unsigned>(y1 - y0), AllPlanes, ZPixmap));
  XImage* shot = owned.get();
  if (shot == nullptr) {
    return image;
  }
  // The benchmark reads the screen in a tight loop: the usual layout of a 24-bit screen is
  // copied byte by byte, any other goes through XGetPixel.
  const bool bgrx = shot->bits_per_pixel == 32 && shot->byte_order == LSBFirst &&
                    shot->red_mask == 0xFF0000 && shot->green_mask == 0xFF00 &&
                    shot->blue_mask == 0xFF;
  const int red_shift = mask_shift(shot->red_mask);
  const int green_shift = mask_shift(shot->green_mask);
  const int blue_shift = mask_shift(shot->blue_mask);
  // Row and column are screen coordinates: less x0 and y0 they index the captured part, less x and
  // y the returned image.
  for (int row = y0; row < y1; ++row) {
    // Steps by bytes_per_line, not by width times four, since lines may be padded.
    const auto* line = reinterpret_cast<const std::uint8_t*>(shot->data) +
                       static_cast<std::ptrdiff_t>(row - y0) * shot->bytes_per_line;
    for (int column = x0; column < x1; ++column) {
      std::uint8_t* out = const_cast<std::uint8_t*>(image.pixel(column - x, row - y));
      if (bgrx) {
        const std::uint8_t* in = line + static_cast<std::ptrdiff_t>(column - x0) * 4;
        // Stored least significant byte first, a pixel 0x00RRGGBB lies in memory as blue, green,
        // red, unused.
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
        continue;
      }
      const unsigned long value = XGetPixel(shot, column - x0, row - y0);
      out[0] = static_cast<std::uint8_t>((value & shot->red_mask) >> red_shift);
      out[1] = static_cast<std::uint8_t>((value & shot->green_mask) >> green_shift);
      out[2] = static_cast<std::uint8_t>((value & shot->blue_mask) >> blue_shift);
    }
  }
  return image;
}

// Takes the window's area from the root, so anything covering the window is in the picture, while
// its frame is not. The sync lets this connection's earlier requests take effect first.
RgbaImage screenshot(Display* display, Window window) {
  XSync(display, False);
  const RootPoint origin = client_origin(display, window);
  const WindowSize size = client_size(display, window);
  return screenshot_root(display, origin.x, origin.y, size.width, size.height);
}

// On a timeout the image is the last one refused, so the caller can still report or save it.
ScreenshotWait wait_for_screenshot(Display* display, Window window,
                                   const std::function<bool(const RgbaImage&)>& accept,
                                   std::chrono::milliseconds timeout) {
  ScreenshotWait result;
  result.accepted = wait_until(timeout, [&] {
    result.image = screenshot(display, window);
    return accept(result.image);
  });
  return result;
}

ScreenshotWait wait_for_settled_screenshot(Display* display, Window window,
                                           const std::function<bool(const RgbaImage&)>& accept,
                                           std::chrono::milliseconds timeout) {
  RgbaImage last;
  return wait_for_screenshot(
      display, window,
      [&](const RgbaImage& shot) {
        // `last` starts empty, so a first shot with any pixels never counts as settled: at least
        // two equal shots in a row are needed. `accept` is called only for a shot that equals the
        // one before.
        const bool settled = same_pixels(shot, last);
        last = shot;
        return settled && accept(shot);
      },
      timeout);
}

// Gives a value only for exactly one item of type WINDOW; a missing, mistyped or longer property
// gives nothing.
std::optional<Window> window_id_property(Display* display, Window window,
                                         std::string_view property) {
  const Property p = read_property(display, window, atom(display, property), XA_WINDOW);
  if (!p.data || p.type != XA_WINDOW || p.format != 32 || p.count != 1) {
    return std::nullopt;
  }
  return static_cast<Window>(*reinterpret_cast<const unsigned long*>(p.data.get()));
}

std::string string_property(Display* display, Window window, std::string_view property) {
  return text_property(display, window, atom(display, property));
}

std::string wm_name(Display* display, Window window) {
  return text_property(display, window, XA_WM_NAME);
}

std::string net_wm_name(Display* display, Window window) {
  return text_property(display, window, atom(display, "_NET_WM_NAME"));
}

// The sizes mean something only where the matching has_ flag is set; otherwise the field was not
// supplied by the window.
std::optional<SizeHints> normal_hints(Display* display, Window window) {
  XSizeHints hints{};
  long supplied = 0;
  if (XGetWMNormalHints(display, window, &hints, &supplied) == 0) {
    return std::nullopt;
  }
  return SizeHints{.has_min = (hints.flags & PMinSize) != 0,
                   .has_max = (hints.flags & PMaxSize) != 0,
                   .min_width = hints.min_width,
                   .min_height = hints.min_height,
                   .max_width = hints.max_width,
                   .max_height = hints.max_height};
}

// The property is a run of icons, each a width, a height and then width times height pixels. A
// 16x16 icon takes 258 values, so the next one starts at index 258. A malformed or cut-off entry
// ends the reading, and the icons before it are kept.
std::vector<RgbaImage> net_wm_icon(Display* display, Window window) {
  const Property p = read_property(display, window, atom(display, "_NET_WM_ICON"), XA_CARDINAL);
  std::vector<RgbaImage> icons;
  if (!p.data || p.format != 32) {
    return icons;
  }
  // Format 32 data comes as longs; each holds one ARGB value.
  const auto* values = reinterpret_cast<const unsigned long*>(p.data.get());
  std::size_t at = 0;
  // Written as a sum because count is unsigned: count - 2 would wrap for a property of 0 or 1
  // items.
  while (at + 2 <= p.count) {
    const auto width = static_cast<int>(values[at]);
    const auto height = static_cast<int>(values[at + 1]);
    at += 2;
    const auto pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // Checked before the image is allocated, so that a size the data cannot back never decides how
    // much memory is taken.
    if (width <= 0 || height <= 0 || at + pixels > p.count) {
      break;
    }
    RgbaImage icon{.width = width, .height = height, .rgba = std::vector<std::uint8_t>(pixels * 4)};
    for (std::size_t i = 0; i < pixels; ++i) {
      // 0x80FF0000 becomes 255, 0, 0, 128. The masks also drop whatever the upper half of a 64-bit
      // long holds.
      const unsigned long argb = values[at + i];
      icon.rgba[i * 4 + 0] = static_cast<std::uint8_t>((argb >> 16U) & 0xFFU);
      icon.rgba[i * 4 + 1] = static_cast<std::uint8_t>((argb >> 8U) & 0xFFU);
      icon.rgba[i * 4 + 2] = static_cast<std::uint8_t>(argb & 0xFFU);
      icon.rgba[i * 4 + 3] = static_cast<std::uint8_t>((argb >> 24U) & 0xFFU);
    }
    at += pixels;
    icons.push_back(std::move(icon));
  }
  return icons;
}

std::vector<std::string> atom_list_property(Display* display, Window window,
                                            std::string_view property) {
  const Property p = read_property(display, window, atom(display, property), XA_ATOM);
  std::vector<std::string> names;
  if (!p.data || p.format != 32) {
    return names;
  }
  const auto* atoms = reinterpret_cast<const Atom*>(p.data.get());
  for (unsigned long i = 0; i < p.count; ++i) {
    std::unique_ptr<char, XFreeDeleter> name(XGetAtomName(display, atoms[i]));
    // An atom without a name is kept as empty text, so the list stays as long as the property.
    names.emplace_back(name ? name.get() : "");
  }
  return names;
}

std::optional<FrameExtents> frame_extents(Display* display, Window window) {
  const Property p =
      read_property(display, window, atom(display, "_NET_FRAME_EXTENTS"), XA_CARDINAL);
  if (!p.data || p.format != 32 || p.count != 4) {
    return std::nullopt;
  }
  const auto* values = reinterpret_cast<const long*>(p.data.get());
  // Filled by position: the property's order is left, right, top, bottom, and FrameExtents has to
  // declare its members in that order.
  return FrameExtents{values[0], values[1], values[2], values[3]};
}

// Works out the frame's outer rectangle and its distance from the centred position. On a 1280 wide
// screen, an 800 wide client at x = 240 with borders of 1 has left 239 and outer width 802; (1280
// - 802) / 2 is 239, so from_centre_x is 0. The division drops a half pixel when the difference is
// odd. Without frame extents on the window there is no result.
std::optional<FramePlace> frame_place(Display* display, Window window, int screen_width,
                                      int screen_height) {
  const std::optional<FrameExtents> extents = frame_extents(display, window);
  if (!extents) {
    return std::nullopt;
  }
  const RootPoint origin = client_origin(display, window);
  const WindowSize size = client_size(display, window);
  const long left = origin.x - extents->left;
  const long top = origin.y - extents->top;
  const long outer_width = size.width + extents->left + extents->right;
  const long outer_height = size.height + extents->top + extents->bottom;
  return FramePlace{.left = left,
                    .top = top,
                    .from_centre_x = left - (screen_width - outer_width) / 2,
                    .from_centre_y = top - (screen_height - outer_height) / 2};
}

// Besides a window this can be None (0) or PointerRoot (1), neither of which names a real window.
Window input_focus(Display* display) {
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  return focus;
}

// Climbs from the window towards the root; a window counts as inside itself. The root is never
// compared, so it does not count as an ancestor, and a window that vanishes on the way gives
// parent 0 and ends in false.
bool is_inside(Display* display, Window window, Window ancestor) {
  while (window != 0 && window != DefaultRootWindow(display)) {
    if (window == ancestor) {
      return true;
    }
    window = query_tree(display, window).parent;
  }
  return false;
}

// Asks the window manager, not the program: the message goes to the root with the two substructure
// masks, where a window manager listens. Without one running, nothing acts on it.
void request_close(Display* display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = atom(display, "_NET_CLOSE_WINDOW");
  event.xclient.format = 32;
  event.xclient.data.l[0] = CurrentTime;
  event.xclient.data.l[1] = 2;  // source: a pager or taskbar, acting for the user
  XSendEvent(display, DefaultRootWindow(display), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(display);
}

// Sends the program the message a window manager would send, so it works without one. It does not
// check that the window lists WM_DELETE_WINDOW among its protocols.
void send_delete_window(Display* display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = atom(display, "WM_PROTOCOLS");
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(atom(display, "WM_DELETE_WINDOW"));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the event to the client that created the window,
  // whatever events that client selected.
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
}

// The sizes are compared too, because 2x8 and 4x4 images hold equally many bytes. Alpha counts as
// well.
bool same_pixels(const RgbaImage& a, const RgbaImage& b) {
  return a.width == b.width && a.height == b.height && a.rgba == b.rgba;
}

// The part may reach beyond the image; pixels there stay 0, 0, 0, 0, transparent, unlike the
// opaque black of screenshot_root(). With x = -2 the first two columns stay empty.
RgbaImage crop(const RgbaImage& image, int x, int y, int width, int height) {
  RgbaImage part{.width = width,
                 .height = height,
                 .rgba = std::vector<std::uint8_t>(static_cast<std::size_t>(width) *
                                                   static_cast<std::size_t>(height) * 4U)};
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      const int sx = x + column;
      const int sy = y + row;
      if (sx >= 0 && sy >= 0 && sx < image.width && sy < image.height) {
        std::memcpy(const_cast<std::uint8_t*>(part.pixel(column, row)), image.pixel(sx, sy), 4);
      }
    }
  }
  return part;
}

// Names the first differing pixel, row by row from the top, such as "(3, 0): got 255,0,0,255
// expected 0,0,0,255". Empty text means that the images are equal.
std::string first_difference(const RgbaImage& got, const RgbaImage& expected) {
  std::ostringstream text;
  if (got.width != expected.width || got.height != expected.height) {
    text << "size " << got.width << "x" << got.height << ", expected " << expected.width << "x"
         << expected.height;
    return text.str();
  }
  auto rgba = [&text](const std::uint8_t* p) {
    // The conversion to int makes the stream print numbers; a std::uint8_t would come out as a
    // character.
    text << int{p[0]} << "," << int{p[1]} << "," << int{p[2]} << "," << int{p[3]};
  };
  for (int y = 0; y < got.height; ++y) {
    for (int x = 0; x < got.width; ++x) {
      if (std::memcmp(got.pixel(x, y), expected.pixel(x, y), 4) != 0) {
        text << "(" << x << ", " << y << "): got ";
        rgba(got.pixel(x, y));
        text << " expected ";
        rgba(expected.pixel(x, y));
        return text.str();
      }
    }
  }
  return {};
}

void save_ppm(const RgbaImage& image, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << image.width << " " << image.height << "\n255\n";
  for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
    // Binary PPM has three bytes a pixel, so the alpha byte of each four is left out.
    out.write(reinterpret_cast<const char*>(&image.rgba[i]), 3);
  }
}

}  // namespace tolvenar::testing
