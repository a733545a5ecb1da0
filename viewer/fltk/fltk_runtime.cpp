// RuntimeMain for Linux: the forms run time's start-up, event loop and error report on FLTK.
#include "confinement.h"
#include "fltk_options.h"
#include "fontconfig_start.h"
#include "form_window.h"
#include "runtime/project.h"
#include "runtime/runtime.h"
#include "runtime/surface_layout.h"
#include "screen.h"
#include "screen_reader_access.h"
#include "standard_streams.h"
#include "toolkit_messages.h"

#include "bench_trace.h"
#include "decoders.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/fl_ask.H>
#include <FL/x.H>

#include <malloc.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace tolvenar {

namespace {

class FltkHost : public RuntimeHost {
 public:
  explicit FltkHost(std::string title) : title_(std::move(title)) {}

  // FLTK's modal alert, titled with the program's caption.
  void report_runtime_error(const RuntimeError& error) override {
    fl_message_title(title_.c_str());
    fl_alert("%s", runtime_error_message(error).c_str());
  }

  [[noreturn]] void end_program(int status) override { std::exit(status); }

 private:
  std::string title_;
};

// Centred on the work area with the window manager's frame counted, as the whole window is
// what a person sees centred. FLTK places the client area itself at the given point.
void centre(Fl_Window& window, const fltk::FrameExtents& frame) {
  PixelRect work;
  Fl::screen_work_area(work.x, work.y, work.width, work.height);
  const PixelPoint origin = centred_client_origin(
      work, {window.w(), window.h()}, {frame.left, frame.top, frame.right, frame.bottom});
  window.position(origin.x, origin.y);
}

// Centres the window once more when the window manager's frame for it turns out other than
// the one it was placed for: the window manager answered the probe too late, or frames the
// window itself differently. Only the first frame it sets counts; after that the window
// stays where the person puts it.
class LatePlacement {
 public:
  LatePlacement(Fl_Window& window, Display* display, const fltk::FrameExtents& placed_for)
      : window_(&window), display_(display), placed_for_(placed_for) {
    Fl::add_system_handler(handle, this);
    if (const std::optional<fltk::FrameExtents> set =
            fltk::watch_frame_extents(display_, fl_xid(window_))) {
      settle(*set);
    }
  }
  LatePlacement(const LatePlacement&) = delete;
  LatePlacement& operator=(const LatePlacement&) = delete;
  ~LatePlacement() { Fl::remove_system_handler(handle); }

 private:
  static int handle(void* event, void* self) {
    auto* placement = static_cast<LatePlacement*>(self);
    if (!placement->settled_) {
      if (const std::optional<fltk::FrameExtents> set = fltk::frame_extents_set(
              placement->display_, fl_xid(placement->window_), *static_cast<XEvent*>(event))) {
        placement->settle(*set);
      }
    }
    return 0;  // FLTK still handles the event
  }

  void settle(const fltk::FrameExtents& frame) {
    settled_ = true;
    if (frame != placed_for_) {
      centre(*window_, frame);
    }
  }

  Fl_Window* window_;
  Display* display_;
  fltk::FrameExtents placed_for_;
  bool settled_ = false;
};

int run(const Project& project) {
  fltk::route_toolkit_messages();
  fltk::FontconfigStart fontconfig;
  // Every click makes the same few small allocations (X events, damage regions). Served from
  // the ordinary bins instead of the fast lists, they reuse the same blocks from the first
  // click on, so the heap stops growing at once instead of fragmenting for thousands of
  // clicks before it settles.
  mallopt(M_MXFAST, 0);
  Display* display = fltk::open_display_or_exit();
  fltk::prefetch_fltk_atoms(display);
  fl_open_display(display);
  fltk::end_program_when_display_is_lost();
  // With the display open, whatever the program does from here on needs no file but to read
  // one (fonts).
  fltk::forbid_file_changes();
  fltk::settle_fltk_options();
  bench::mark("display");

  FltkHost host(std::string(project.form->form.caption));
  std::unique_ptr<Form> form;
  std::vector<RgbaImage> icons;
  try {
    form = build_form(project, fltk::screen_dots_per_inch(display));
    DecodeResult<std::vector<RgbaImage>> decoded = decode_ico(project.resources.program_icon_ico);
    if (!decoded) {
      throw RuntimeError(ErrorNumber::invalid_picture, "Invalid picture: " + decoded.error());
    }
    icons = std::move(decoded.value());
    bench::mark("decoded");
  } catch (const RuntimeError& error) {
    fontconfig.wait();  // the alert's text needs fontconfig
    report_and_end(error, host);
  }

  // The window manager answers while the start goes on.
  fltk::FrameProbe frame_probe(display, form->client_size().width, form->client_size().height);

  fltk::FormWindow window(project, *form, host, icons);
  const fltk::FrameExtents expected = frame_probe.answer();
  bench::mark("probed");
  centre(window, expected);
  window.show();
  // Sent now rather than with the next request, so that the window manager takes the window
  // on while the captions' font opens: that needs no server.
  XFlush(display);
  bench::mark("shown");
  fontconfig.wait();
  window.open_caption_font();
  bench::mark("fonts");
  const LatePlacement late_placement(window, display, expected);
  window.focus_first_button();
  fltk::ScreenReaderAccess screen_reader(*form, window);
  window.after_first_frame([&screen_reader] { screen_reader.start(); });
  Fl::run();
  return 0;
}

}  // namespace

void RuntimeMain(const Project& project) {
  // First of all: nothing may open a descriptor while one of these numbers is free.
  fltk::open_closed_standard_streams();
  bench::mark("main");
  std::exit(run(project));
}

}  // namespace tolvenar
