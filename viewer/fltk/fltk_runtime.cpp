// RuntimeMain for Linux: the forms run time's start-up, event loop and error report on FLTK.
#include "confinement.h"
#include "desktop_dpi.h"
#include "display_connection.h"
#include "fltk_options.h"
#include "fontconfig_start.h"
#include "form_window.h"
#include "peer_events.h"
#include "process_arguments.h"
#include "runtime/project.h"
#include "runtime/runtime.h"
#include "runtime/stage_marks.h"
#include "runtime/surface_layout.h"
#include "runtime/window_place.h"
#include "screen.h"
#include "screen_reader/screen_reader_access.h"
#include "standard_streams.h"
#include "toolkit_messages.h"
#include "window_placement.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/fl_ask.H>
#include <FL/x.H>

#include <malloc.h>

#include <cmath>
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

// The desktop's dpi where the form takes it, else the screen's: a dpi it refuses later leaves
// the window as it is, and at start that is as the screen is.
int start_dots_per_inch(Display* display, double desktop) {
  if (supported_dots_per_inch(desktop)) {
    return static_cast<int>(std::lround(desktop));
  }
  return fltk::screen_size_dots_per_inch(display);
}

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
  // With the display open, whatever the program does from here on needs no file but to read
  // one (fonts).
  fltk::forbid_file_changes();
  fltk::settle_fltk_options();
  mark_stage("display");

  // Before the first window exists, so that nothing another client sends it slips past, and
  // before any handler of the program's own, which all see events through it.
  fltk::PeerEventFilter peer_events(display);
  // Watched before the window is laid out, so that a change meanwhile is followed.
  fltk::DesktopDpiWatch dpi_watch(display, peer_events);

  FltkHost host(std::string(project.form->form.caption));
  std::unique_ptr<Form> form;
  std::vector<RgbaImage> icons;
  try {
    form = build_form(project, start_dots_per_inch(display, dpi_watch.dots_per_inch()));
    icons = decode_program_icon(project);
    mark_stage("decoded");
  } catch (const RuntimeError& error) {
    fontconfig.wait();  // the alert's text needs fontconfig
    report_and_end(error, host);
  }

  // The window manager answers while the start goes on.
  fltk::FrameProbe frame_probe(display, form->client_size().width, form->client_size().height);

  fltk::FormWindow window(project, *form, host, icons);
  const FrameInsets expected = frame_probe.answer();
  mark_stage("probed");
  fltk::centre(window, expected);
  window.show();
  fltk::refuse_drops(display, fl_xid(&window));
  // Sent now rather than with the next request, so that the window manager takes the window
  // on while the captions' font opens: that needs no server.
  XFlush(display);
  mark_stage("shown");
  fontconfig.wait();
  window.open_caption_font();
  mark_stage("fonts");
  const fltk::LatePlacement late_placement(window, display, expected, peer_events);
  dpi_watch.follow([&window](double dpi) { window.change_dpi(dpi); });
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
  // The program takes no command line but these answers, and none of it reaches the toolkit.
  fltk::take_command_line();
  mark_stage("main");
  std::exit(run(project));
}

}  // namespace tolvenar
