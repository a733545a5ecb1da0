// Looking at a top-level window the way a person and the window manager see it: where it
// stands, what it shows and the properties it sets.
#pragma once

#include "image.h"
#include "x_types.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvenar::testing {

struct RootPoint {
  int x = 0;
  int y = 0;
};

struct WindowSize {
  int width = 0;
  int height = 0;
};

// WM_NORMAL_HINTS: the sizes the window manager may give the window.
struct SizeHints {
  bool has_min = false;
  bool has_max = false;
  int min_width = 0;
  int min_height = 0;
  int max_width = 0;
  int max_height = 0;
};

// Left, right, top and bottom, as the window manager puts them in _NET_FRAME_EXTENTS.
struct FrameExtents {
  long left = 0;
  long right = 0;
  long top = 0;
  long bottom = 0;
};

// The outer frame, the client area with the window manager's frame extents around it: its
// top-left corner on the root window, and how far that corner stands from where it would be
// with the frame centred on a screen of the given size.
struct FramePlace {
  long left = 0;
  long top = 0;
  long from_centre_x = 0;
  long from_centre_y = 0;
};

// The viewable client window whose WM_NAME or _NET_WM_NAME is `title`, searched through the
// whole window tree until `timeout`.
std::optional<Window> find_window_by_title(Display* display, std::string_view title,
                                           std::chrono::milliseconds timeout);

// Every viewable client window titled `title` now, in window-tree order; no waiting.
std::vector<Window> windows_by_title(Display* display, std::string_view title);

// Where the client area's top-left pixel stands on the root window, and its size.
RootPoint client_origin(Display* display, Window window);
WindowSize client_size(Display* display, Window window);

// The client area as it is on the screen, read from the root window (so whatever covers it
// shows too), alpha 255. A part off the screen reads as black.
RgbaImage screenshot(Display* display, Window window);
RgbaImage screenshot_root(Display* display, int x, int y, int width, int height);

// Takes screenshots until `accept` takes one or `timeout` passes; returns the last one and
// whether it was accepted.
struct ScreenshotWait {
  RgbaImage image;
  bool accepted = false;
};
ScreenshotWait wait_for_screenshot(Display* display, Window window,
                                   const std::function<bool(const RgbaImage&)>& accept,
                                   std::chrono::milliseconds timeout);
// The same, for a screenshot that is also alike the one before it: the window has stopped
// changing, so that what `accept` saw is what stays.
ScreenshotWait wait_for_settled_screenshot(Display* display, Window window,
                                           const std::function<bool(const RgbaImage&)>& accept,
                                           std::chrono::milliseconds timeout);

// Window properties.
std::string wm_name(Display* display, Window window);      // WM_NAME, as text
std::string net_wm_name(Display* display, Window window);  // _NET_WM_NAME, UTF-8
std::optional<SizeHints> normal_hints(Display* display, Window window);
std::vector<RgbaImage> net_wm_icon(Display* display, Window window);  // ARGB to RGBA
std::vector<std::string> atom_list_property(Display* display, Window window,
                                            std::string_view property);  // atom names
std::optional<FrameExtents> frame_extents(Display* display, Window window);
// A property that names one window (_NET_SUPPORTING_WM_CHECK), and one of text (8-bit items);
// empty where it is unset or of another form.
std::optional<Window> window_id_property(Display* display, Window window,
                                         std::string_view property);
std::string string_property(Display* display, Window window, std::string_view property);
// Empty while the window manager has set no frame extents.
std::optional<FramePlace> frame_place(Display* display, Window window, int screen_width,
                                      int screen_height);

// The window that has the keyboard focus now.
Window input_focus(Display* display);
// True when `window` is `ancestor` or lies inside it.
bool is_inside(Display* display, Window window, Window ancestor);

// Asks the window manager to close the window, as its close box does (_NET_CLOSE_WINDOW).
void request_close(Display* display, Window window);
// Closes the window as a window manager's close box does, straight to the window
// (WM_DELETE_WINDOW), which works without a window manager too.
void send_delete_window(Display* display, Window window);

// Pixel helpers.
bool same_pixels(const RgbaImage& a, const RgbaImage& b);
// The part of `image` at (x, y) of size width x height; parts outside read as transparent.
RgbaImage crop(const RgbaImage& image, int x, int y, int width, int height);
// "(x, y): got r,g,b,a expected r,g,b,a" for the first pixel that differs, "size WxH,
// expected WxH" when the sizes do; empty when equal.
std::string first_difference(const RgbaImage& got, const RgbaImage& expected);
// Writes a binary PPM for a person to look at when a test fails.
void save_ppm(const RgbaImage& image, const std::string& path);

}  // namespace tolvenar::testing
