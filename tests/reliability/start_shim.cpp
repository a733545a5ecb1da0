// Preloaded into the program by the start tests, to make the hostile parts of a start happen
// on cue instead of by chance:
//   TOLVENAR_SHIM_NO_THREADS=1     every new thread is refused (EAGAIN), as at a process
//                                  limit or with too little memory for another stack;
//   TOLVENAR_SHIM_CUT_AT=NAME[:N]  the N-th call (1 unless given) of the Xlib function NAME
//                                  finds the connection to the display shut, as if the server
//                                  had gone away just then; NAME may also be the call through
//                                  which the X library connects, to cut inside XOpenDisplay.
// Each wrapper hands the call on to the real function.
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <pthread.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

template <typename Function>
Function* real(const char* name) {
  return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

// Counts the calls of `name` and shuts the connection at the chosen one.
void maybe_cut(Display* display, std::string_view name) {
  static long calls = 0;
  const char* cut_at = std::getenv("TOLVENAR_SHIM_CUT_AT");
  if (cut_at == nullptr || display == nullptr) {
    return;
  }
  const std::string_view chosen(cut_at);
  const std::size_t colon = chosen.find(':');
  if (chosen.substr(0, colon) != name) {
    return;
  }
  const long nth =
      colon == std::string_view::npos ? 1 : std::strtol(cut_at + colon + 1, nullptr, 10);
  if (++calls == nth) {
    shutdown(ConnectionNumber(display), SHUT_RDWR);
  }
}

}  // namespace

extern "C" {

int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*),
                   void* argument) {
  if (const char* refuse = std::getenv("TOLVENAR_SHIM_NO_THREADS");
      refuse != nullptr && std::strcmp(refuse, "1") == 0) {
    return EAGAIN;
  }
  return real<int(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*)>("pthread_create")(
      thread, attributes, start, argument);
}

// The X library makes its connection through this one; cut as soon as it is made, the first
// requests the library sends of its own, before XOpenDisplay returns, find it shut.
struct xcb_connection_t;
struct xcb_auth_info_t;
xcb_connection_t* xcb_connect_to_display_with_auth_info(const char* name, xcb_auth_info_t* auth,
                                                        int* screen) {
  xcb_connection_t* connection = real<xcb_connection_t*(const char*, xcb_auth_info_t*, int*)>(
      "xcb_connect_to_display_with_auth_info")(name, auth, screen);
  const char* cut_at = std::getenv("TOLVENAR_SHIM_CUT_AT");
  if (connection != nullptr && cut_at != nullptr &&
      std::string_view(cut_at) == "xcb_connect_to_display_with_auth_info") {
    shutdown(real<int(xcb_connection_t*)>("xcb_get_file_descriptor")(connection), SHUT_RDWR);
  }
  return connection;
}

// Cut right after the connection is made: the first request that follows finds it shut.
Display* XOpenDisplay(const char* name) {
  Display* display = real<Display*(const char*)>("XOpenDisplay")(name);
  maybe_cut(display, "XOpenDisplay");
  return display;
}

Status XInternAtoms(Display* display, char** names, int count, Bool only_if_exists, Atom* atoms) {
  maybe_cut(display, "XInternAtoms");
  return real<Status(Display*, char**, int, Bool, Atom*)>("XInternAtoms")(display, names, count,
                                                                          only_if_exists, atoms);
}

int XGetWindowProperty(Display* display, Window window, Atom property, long offset, long length,
                       Bool remove, Atom type, Atom* actual_type, int* format, unsigned long* count,
                       unsigned long* after, unsigned char** data) {
  maybe_cut(display, "XGetWindowProperty");
  return real<int(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*,
                  unsigned long*, unsigned char**)>("XGetWindowProperty")(
      display, window, property, offset, length, remove, type, actual_type, format, count, after,
      data);
}

Window XCreateWindow(Display* display, Window parent, int x, int y, unsigned width, unsigned height,
                     unsigned border, int depth, unsigned window_class, Visual* visual,
                     unsigned long mask, XSetWindowAttributes* attributes) {
  maybe_cut(display, "XCreateWindow");
  return real<Window(Display*, Window, int, int, unsigned, unsigned, unsigned, int, unsigned,
                     Visual*, unsigned long, XSetWindowAttributes*)>("XCreateWindow")(
      display, parent, x, y, width, height, border, depth, window_class, visual, mask, attributes);
}

int XMapWindow(Display* display, Window window) {
  maybe_cut(display, "XMapWindow");
  return real<int(Display*, Window)>("XMapWindow")(display, window);
}

int XMapRaised(Display* display, Window window) {
  maybe_cut(display, "XMapRaised");
  return real<int(Display*, Window)>("XMapRaised")(display, window);
}

int XFlush(Display* display) {
  maybe_cut(display, "XFlush");
  return real<int(Display*)>("XFlush")(display);
}

int XSync(Display* display, Bool discard) {
  maybe_cut(display, "XSync");
  return real<int(Display*, Bool)>("XSync")(display, discard);
}

}  // extern "C"
