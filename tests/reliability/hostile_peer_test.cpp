// Other clients of the display doing their worst to the running program. X keeps no bounds
// between the clients of one display: any of them may send the program's window any event,
// free the program's resources, offer it a drag, or play window manager. Each case has a peer
// of its own, a connection of the test's besides the harness's, and one check of what a
// person would meet: the picture after real clicks, what the program says on stderr, its
// memory, how soon it closes, where its window stands.
#include <gtest/gtest.h>

#include "driven_program.h"
#include "launcher.h"
#include "process.h"
#include "runtime/surface_layout.h"
#include "runtime/window_place.h"
#include "wait.h"
#include "x_session.h"
#include "x_window.h"

// After gtest: Xlib's macros would break its headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tolvenar::testing {
namespace {

enum class Peer {
  made_up_structure_events,  // every structure event the server alone may report, sent
  freed_graphics_contexts,   // FreeGC on every id of the program's, then many exposures
  huge_drag_offer,           // XdndEnter straight to the window, naming a huge type list
  configure_flood,           // ConfigureNotify after ConfigureNotify, then the close box
  screen_wide_late_frame,    // a window manager whose late frame is as wide as the screen
  own_window_as_manager,     // the program's window named as the XSETTINGS manager's
  resources_touched,         // a mebibyte of resources, then notification after notification
  resources_rewritten,       // small resources written again and again
  huge_resources_at_start,   // resources far past any desktop's, there before the start
  mapping_flood,             // MappingNotify made up again and again
};

struct PeerCase {
  const char* name;
  Peer peer;
  FrameExtents late_frame;  // for screen_wide_late_frame
  // openbox on the display; the screen-wide frame's peer plays the window manager itself.
  bool window_manager = true;
};

// Failure messages name the case, not its bytes.
void PrintTo(const PeerCase& peer_case, std::ostream* out) { *out << peer_case.name; }

const PeerCase kCases[] = {
    {"MadeUpStructureEventsChangeNothing", Peer::made_up_structure_events, {}},
    {"MadeUpStructureEventsWithoutAWindowManager", Peer::made_up_structure_events, {}, false},
    {"FreedGraphicsContextsAreSaidOnce", Peer::freed_graphics_contexts, {}},
    {"AHugeDragOfferTakesNoMemory", Peer::huge_drag_offer, {}},
    {"AConfigureFloodLeavesTheCloseBoxPrompt", Peer::configure_flood, {}},
    {"ALateFrameAsWideAsTheScreenOnTheLeft", Peer::screen_wide_late_frame, {1280, 0, 0, 0}},
    {"ALateFrameAsWideAsTheScreenOnTheRight", Peer::screen_wide_late_frame, {0, 1280, 0, 0}},
    {"ALateFrameAsTallAsTheScreenBelow", Peer::screen_wide_late_frame, {0, 0, 0, 1024}},
    // The frame the window was placed for, named again: the window keeps its place.
    {"ALateFrameAsThinAsTheFirst", Peer::screen_wide_late_frame, {1, 1, 20, 1}},
    {"TheProgramsOwnWindowNamedAsTheSettingsManager", Peer::own_window_as_manager, {}},
    {"AMebibyteOfResourcesTouchedTwoThousandTimes", Peer::resources_touched, {}},
    {"ResourcesRewrittenAHundredThousandTimes", Peer::resources_rewritten, {}},
    {"SixteenMebibytesOfResourcesAtStart", Peer::huge_resources_at_start, {}},
    {"MadeUpMappingNotifiesLeaveTheWindowPrompt", Peer::mapping_flood, {}},
};

// What the program may say on stderr when its resources are freed under it, whatever it draws.
constexpr std::size_t kMaxStderrLines = 10;
// Redraws the freed resources are refused on: each said 39 lines before it was bounded.
constexpr int kExposures = 300;
// Big enough to matter (4 bytes each on the server, 8 in an Xlib reply), small enough for Xvfb.
constexpr long kDragTypes = 4L << 20;
// Memory the program may gain across a drag offer: a few pages, not the list.
constexpr long kMaxDragGrowthKib = 4096;
// Each costs two round trips when the toolkit handles it: some 20 s of work, several times
// the time of one action on a loaded machine.
constexpr int kConfigureEvents = 400000;
// Resources just inside what the program reads, each line a resource of its own; and
// notifications enough that reading it for each took close to a minute.
constexpr long kTouchedResourceBytes = (1L << 20) - 64;
constexpr int kTouches = 2000;
constexpr int kRewrites = 100000;
constexpr int kMadeUpEvents = 100000;
// Memory the program may gain across a flood of notifications: a few pages, not the queue.
// The sanitizer holds on to what the program frees, a block for each event read.
constexpr long kMaxFloodGrowthKib = 4096;
#ifdef TOLVENAR_PROGRAM_SANITIZED
constexpr bool kCheckFloodMemory = false;
#else
constexpr bool kCheckFloodMemory = true;
#endif
// Far past the program's bound, with a dpi on its first line that a whole read would take.
constexpr long kHugeResourceBytes = 16L << 20;

// Whatever the server says to the test's own Xlib peers (a window gone, a refused id) is theirs
// to ignore; the harness's connection keeps its handler.
std::set<Display*>& peer_displays() {
  static std::set<Display*> displays;
  return displays;
}
XErrorHandler harness_error_handler = nullptr;
int peer_error(Display* display, XErrorEvent* error) {
  if (peer_displays().contains(display) || harness_error_handler == nullptr) {
    return 0;
  }
  return harness_error_handler(display, error);
}

// A connection of the test's own to the session's display.
class PeerClient {
 public:
  explicit PeerClient(const XSession& session)
      : display_(XOpenDisplay(session.display_name().c_str())) {
    if (display_ == nullptr) {
      throw std::runtime_error("the peer cannot open " + session.display_name());
    }
    peer_displays().insert(display_);
    const XErrorHandler previous = XSetErrorHandler(peer_error);
    if (previous != peer_error) {
      harness_error_handler = previous;
    }
  }
  PeerClient(const PeerClient&) = delete;
  PeerClient& operator=(const PeerClient&) = delete;
  ~PeerClient() {
    XCloseDisplay(display_);
    peer_displays().erase(display_);
  }

  Display* display() const { return display_; }
  Window root() const { return DefaultRootWindow(display_); }
  Atom atom(const char* name) const { return XInternAtom(display_, name, False); }

 private:
  Display* display_;
};

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

// Each structure event as another client would make it up about the window, the UnmapNotify
// last: after it the toolkit took the window for hidden and let no click through. Sent to the
// window's creator alone (no event mask), the program: the window manager, which selects the
// window's structure events too, would take them as the program's own withdrawal.
void send_made_up_structure_events(const PeerClient& peer, Window window) {
  for (const int type : {MapNotify, ReparentNotify, DestroyNotify, Expose, UnmapNotify}) {
    XEvent event{};
    event.type = type;
    switch (type) {
      case MapNotify:
        event.xmap.event = event.xmap.window = window;
        break;
      case ReparentNotify:
        event.xreparent.event = event.xreparent.window = window;
        event.xreparent.parent = peer.root();
        break;
      case DestroyNotify:
        event.xdestroywindow.event = event.xdestroywindow.window = window;
        break;
      case Expose:
        event.xexpose.window = window;
        event.xexpose.width = event.xexpose.height = 4096;
        break;
      default:
        event.xunmap.event = event.xunmap.window = window;
        break;
    }
    XSendEvent(peer.display(), window, False, NoEventMask, &event);
  }
  XSync(peer.display(), False);
}

// The client's resource ids share its base; the server hands each client a range of ids, and
// FreeGC on an id that names no GC is the peer's error, not the program's.
void free_every_graphics_context(const XSession& session, Window window) {
  const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> peer(
      xcb_connect(session.display_name().c_str(), nullptr), xcb_disconnect);
  ASSERT_EQ(xcb_connection_has_error(peer.get()), 0);
  const std::uint32_t mask = xcb_get_setup(peer.get())->resource_id_mask;
  const auto base = static_cast<std::uint32_t>(window) & ~mask;
  for (std::uint32_t id = 1; id < 0x4000; ++id) {
    xcb_free_gc(peer.get(), base | id);
  }
  free(xcb_get_input_focus_reply(peer.get(), xcb_get_input_focus(peer.get()), nullptr));
}

// A window of the peer's laid over the program's and taken away again, each time a real
// exposure of the part it covered.
void expose_repeatedly(const PeerClient& peer, Window window, int times) {
  const RootPoint at = client_origin(peer.display(), window);
  const WindowSize size = client_size(peer.display(), window);
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  const Window cover =
      XCreateWindow(peer.display(), peer.root(), at.x, at.y, static_cast<unsigned>(size.width),
                    static_cast<unsigned>(size.height), 0, CopyFromParent, InputOutput,
                    CopyFromParent, CWOverrideRedirect, &attributes);
  for (int n = 0; n < times; ++n) {
    XMapRaised(peer.display(), cover);
    XUnmapWindow(peer.display(), cover);
    XSync(peer.display(), False);
  }
  XDestroyWindow(peer.display(), cover);
  XSync(peer.display(), False);
}

// A drag source's window carrying `types` atoms in its type list, put there in pieces small
// enough for one request each.
Window drag_source_with_types(const PeerClient& peer, long types) {
  const Window source = XCreateSimpleWindow(peer.display(), peer.root(), 0, 0, 1, 1, 0, 0, 0);
  const Atom list = peer.atom("XdndTypeList");
  const std::vector<long> piece(1L << 18, static_cast<long>(peer.atom("text/plain")));
  for (long put = 0; put < types; put += static_cast<long>(piece.size())) {
    XChangeProperty(
        peer.display(), source, list, XA_ATOM, 32, put == 0 ? PropModeReplace : PropModeAppend,
        reinterpret_cast<const unsigned char*>(piece.data()), static_cast<int>(piece.size()));
    XSync(peer.display(), False);
  }
  return source;
}

void send_drag_enter(const PeerClient& peer, Window window, Window source) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = peer.atom("XdndEnter");
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(source);
  event.xclient.data.l[1] = (5L << 24) | 1;  // version 5; more types than fit: see the list
  XSendEvent(peer.display(), window, False, NoEventMask, &event);
  XSync(peer.display(), False);
}

// To the window's creator alone (no event mask): the window manager gets none of them.
void flood_with_configure_notify(const PeerClient& peer, Window window, int count) {
  XEvent event{};
  event.xconfigure.type = ConfigureNotify;
  event.xconfigure.event = event.xconfigure.window = window;
  for (int n = 0; n < count; ++n) {
    event.xconfigure.x = n % 512;
    event.xconfigure.y = n % 256;
    event.xconfigure.width = 1 + n % 64;
    event.xconfigure.height = 1 + n % 32;
    XSendEvent(peer.display(), window, False, NoEventMask, &event);
  }
  XSync(peer.display(), False);
}

// Resources of `bytes` bytes, `first` first, then lines of resources nobody asks for, put on
// the root in pieces small enough for one request each.
void put_resources(const PeerClient& peer, std::string first, long bytes) {
  std::string resources = std::move(first);
  for (int n = 0; static_cast<long>(resources.size()) < bytes; ++n) {
    resources += "peer.filler" + std::to_string(n) + ":\tsome value\n";
  }
  resources.resize(static_cast<std::size_t>(bytes));
  resources.back() = '\n';
  constexpr std::size_t kPiece = 1U << 18;
  for (std::size_t put = 0; put < resources.size(); put += kPiece) {
    const std::size_t size = std::min(kPiece, resources.size() - put);
    XChangeProperty(peer.display(), peer.root(), XA_RESOURCE_MANAGER, XA_STRING, 8,
                    put == 0 ? PropModeReplace : PropModeAppend,
                    reinterpret_cast<const unsigned char*>(resources.data() + put),
                    static_cast<int>(size));
  }
  XSync(peer.display(), False);
}

// Appends nothing, `times` times: a notification each, for almost no work of the peer's.
void touch_resources(const PeerClient& peer, int times) {
  for (int n = 0; n < times; ++n) {
    XChangeProperty(peer.display(), peer.root(), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeAppend,
                    nullptr, 0);
  }
  XSync(peer.display(), False);
}

void rewrite_resources(const PeerClient& peer, int times) {
  const std::string resources = "Xcursor.size:\t24\n";
  for (int n = 0; n < times; ++n) {
    XChangeProperty(peer.display(), peer.root(), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(resources.data()),
                    static_cast<int>(resources.size()));
  }
  XSync(peer.display(), False);
}

// `count` new keyboard maps made up for the window, to its creator alone (no event mask): the
// toolkit asks the server for the map again on each.
void send_made_up_mapping_notifies(const PeerClient& peer, Window window, int count) {
  XEvent event{};
  event.type = MappingNotify;
  event.xmapping.window = window;
  event.xmapping.request = MappingKeyboard;
  event.xmapping.first_keycode = 8;
  event.xmapping.count = 248;
  for (int n = 0; n < count; ++n) {
    XSendEvent(peer.display(), window, False, NoEventMask, &event);
  }
  XSync(peer.display(), False);
}

// Takes the XSETTINGS selection in `owner`'s name and says so, as a starting manager does.
void name_settings_manager(const PeerClient& peer, Window owner) {
  const Atom selection = peer.atom("_XSETTINGS_S0");
  XSetSelectionOwner(peer.display(), selection, owner, CurrentTime);
  XEvent manager{};
  manager.xclient.type = ClientMessage;
  manager.xclient.window = peer.root();
  manager.xclient.message_type = peer.atom("MANAGER");
  manager.xclient.format = 32;
  manager.xclient.data.l[0] = CurrentTime;
  manager.xclient.data.l[1] = static_cast<long>(selection);
  manager.xclient.data.l[2] = static_cast<long>(owner);
  XSendEvent(peer.display(), peer.root(), False, StructureNotifyMask, &manager);
  XSync(peer.display(), False);
}

// Just enough window manager for the program's frame probe: a check window named on the root
// and by itself, support for the frame-extents request, and an answer to it. Windows are not
// redirected, so they map as they would with no window manager.
class FrameNamingWindowManager {
 public:
  explicit FrameNamingWindowManager(const PeerClient& peer) : peer_(peer) {
    check_ = XCreateSimpleWindow(peer.display(), peer.root(), 0, 0, 1, 1, 0, 0, 0);
    const Atom check = peer.atom("_NET_SUPPORTING_WM_CHECK");
    for (const Window on : {peer.root(), check_}) {
      XChangeProperty(peer.display(), on, check, XA_WINDOW, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&check_), 1);
    }
    const std::array<long, 2> supported{static_cast<long>(request_),
                                        static_cast<long>(peer.atom("_NET_FRAME_EXTENTS"))};
    XChangeProperty(peer.display(), peer.root(), peer.atom("_NET_SUPPORTED"), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(supported.data()),
                    static_cast<int>(supported.size()));
    XSelectInput(peer.display(), peer.root(), SubstructureNotifyMask);
    XSync(peer.display(), False);
  }

  // Answers the first frame-extents request with `frame`; true once it has.
  bool answer_request(const FrameExtents& frame) {
    XEvent event;
    while (XCheckTypedEvent(peer_.display(), ClientMessage, &event)) {
      if (event.xclient.message_type == request_) {
        set_frame(event.xclient.window, frame);
        return true;
      }
    }
    return false;
  }

  void set_frame(Window window, const FrameExtents& frame) const {
    const std::array<long, 4> sides{frame.left, frame.right, frame.top, frame.bottom};
    XChangeProperty(peer_.display(), window, peer_.atom("_NET_FRAME_EXTENTS"), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(sides.data()),
                    static_cast<int>(sides.size()));
    XSync(peer_.display(), False);
  }

 private:
  const PeerClient& peer_;
  Atom request_ = peer_.atom("_NET_REQUEST_FRAME_EXTENTS");
  Window check_ = 0;
};

// What the probe is told first: a thin frame, as an ordinary window manager gives.
constexpr FrameExtents kProbeFrame{1, 1, 20, 1};

class HostilePeers : public ::testing::TestWithParam<PeerCase> {
 protected:
  void SetUp() override {
    if (!native_launcher()) {
      GTEST_SKIP() << "the peers attack the Linux program's X connection";
    }
  }
};

INSTANTIATE_TEST_SUITE_P(OnTheDisplay, HostilePeers, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PeerCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

TEST_P(HostilePeers, LeaveTheProgramAsAPersonExpectsIt) {
  const PeerCase& peer_case = GetParam();
  const bool plays_window_manager = peer_case.peer == Peer::screen_wide_late_frame;
  XSession session(
      XSessionOptions{.window_manager = peer_case.window_manager && !plays_window_manager});
  const PeerClient peer(session);
  std::optional<FrameNamingWindowManager> window_manager;
  if (plays_window_manager) {
    window_manager.emplace(peer);
  }
  if (peer_case.peer == Peer::huge_resources_at_start) {
    put_resources(peer, "Xft.dpi:\t144\n", kHugeResourceBytes);
  }
  DrivenProgram program(session, launcher().start(session, session.dpi()));
  if (window_manager) {
    ASSERT_TRUE(
        wait_until(kStartTimeout, [&] { return window_manager->answer_request(kProbeFrame); }))
        << "the program asked for no frame sizes; said: " << program.program().stderr_text();
  }
  ASSERT_EQ(program.wait_for_start(), "") << program.program().stderr_text();
  const Window window = program.window();

  switch (peer_case.peer) {
    case Peer::made_up_structure_events: {
      send_made_up_structure_events(peer, window);
      EXPECT_EQ(program.click("Command2"), "");
      EXPECT_EQ(program.click("Command3"), "");
      break;
    }
    case Peer::freed_graphics_contexts: {
      free_every_graphics_context(session, window);
      expose_repeatedly(peer, window, kExposures);
      // Each refusal is said as the program meets it; once it has met them all, it says no
      // more. The attack must have landed (a refusal said), and what is said must end.
      std::string said;
      ASSERT_TRUE(wait_until(kActionTimeout, [&] {
        said = program.program().stderr_text();
        return !said.empty();
      })) << "no refusal was said: the freed contexts were never met";
      constexpr auto kQuiet = std::chrono::milliseconds(1000);
      auto quiet_since = std::chrono::steady_clock::now();
      const bool ended = wait_until(kActionTimeout * 4, [&] {
        const std::string now = program.program().stderr_text();
        if (now != said) {
          said = now;
          quiet_since = std::chrono::steady_clock::now();
        }
        return std::chrono::steady_clock::now() - quiet_since >= kQuiet;
      });
      EXPECT_TRUE(ended) << "the program kept saying more: " << lines_of(said).size() << " lines";
      EXPECT_LE(lines_of(said).size(), kMaxStderrLines) << "beginning: " << said.substr(0, 600);
      const std::vector<std::string> lines = lines_of(said);
      EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()).size(), lines.size())
          << "a line said twice: " << said.substr(0, 600);
      for (const std::string& line : lines) {
        EXPECT_EQ(line.rfind("tolvenar: ", 0), 0U) << line;
      }
      EXPECT_TRUE(program.program().running());
      break;
    }
    case Peer::huge_drag_offer: {
      // Settled first: the first click's allocations are the program's own.
      EXPECT_EQ(program.click("Command2"), "");
      const std::optional<long> before = peak_resident_kib(program.program().pid());
      ASSERT_TRUE(before);
      const Window source = drag_source_with_types(peer, kDragTypes);
      send_drag_enter(peer, window, source);
      // Once the click shows, the program has taken the offer, which came before it.
      EXPECT_EQ(program.click("Command1"), "") << program.program().stderr_text();
      const std::optional<long> after = peak_resident_kib(program.program().pid());
      ASSERT_TRUE(after) << "the program ended; said: " << program.program().stderr_text();
      EXPECT_LE(*after - *before, kMaxDragGrowthKib)
          << "peak resident memory went from " << *before << " KiB to " << *after << " KiB";
      EXPECT_TRUE(atom_list_property(session.display(), window, "XdndAware").empty())
          << "the window offers to take drops";
      break;
    }
    case Peer::configure_flood: {
      flood_with_configure_notify(peer, window, kConfigureEvents);
      request_close(session.display(), window);
      const std::optional<ExitStatus> status = program.program().wait_exit(kActionTimeout);
      ASSERT_TRUE(status) << "still open " << kActionTimeout.count() << " ms after the close box";
      EXPECT_TRUE(status->success()) << status->describe();
      break;
    }
    case Peer::screen_wide_late_frame: {
      window_manager->set_frame(window, peer_case.late_frame);
      // Centred for the thin frame, the window takes the place the model gives it for the
      // wide one, on the whole screen (this window manager names no work area).
      const WindowSize size = client_size(session.display(), window);
      const FrameExtents& late = peer_case.late_frame;
      const PixelPoint model = centred_client_origin(
          {0, 0, session.screen_width(), session.screen_height()}, {size.width, size.height},
          {static_cast<int>(late.left), static_cast<int>(late.top), static_cast<int>(late.right),
           static_cast<int>(late.bottom)});
      RootPoint at;
      EXPECT_TRUE(wait_until(kActionTimeout,
                             [&] {
                               at = client_origin(session.display(), window);
                               return at.x == model.x && at.y == model.y;
                             }))
          << "the client area stands at " << at.x << ", " << at.y << ", not at the model's "
          << model.x << ", " << model.y;
      EXPECT_TRUE(at.x >= 0 && at.y >= 0 && at.x + size.width <= session.screen_width() &&
                  at.y + size.height <= session.screen_height())
          << "the client area stands at " << at.x << ", " << at.y << ", " << size.width << " x "
          << size.height << " on a " << session.screen_width() << " x " << session.screen_height()
          << " screen";
      break;
    }
    case Peer::own_window_as_manager: {
      name_settings_manager(peer, window);
      EXPECT_EQ(program.click("Command2"), "") << program.program().stderr_text();
      EXPECT_EQ(program.click("Command3"), "") << program.program().stderr_text();
      break;
    }
    case Peer::resources_touched:
    case Peer::resources_rewritten:
    case Peer::mapping_flood: {
      if (peer_case.peer == Peer::resources_touched) {
        put_resources(peer, "Xcursor.size:\t24\n", kTouchedResourceBytes);
      }
      // Settled first: the first read of the resources and the first click are the program's.
      EXPECT_EQ(program.click("Command2"), "");
      const std::optional<long> before = peak_resident_kib(program.program().pid());
      ASSERT_TRUE(before);
      if (peer_case.peer == Peer::resources_touched) {
        touch_resources(peer, kTouches);
      } else if (peer_case.peer == Peer::resources_rewritten) {
        rewrite_resources(peer, kRewrites);
      } else {
        send_made_up_mapping_notifies(peer, window, kMadeUpEvents);
      }
      // Within an action's time of the flood's end, the click shows.
      EXPECT_EQ(program.click("Command1"), "") << program.program().stderr_text();
      const std::optional<long> after = peak_resident_kib(program.program().pid());
      ASSERT_TRUE(after) << "the program ended; said: " << program.program().stderr_text();
      // Made-up events cost the program no work now, but those the server holds for it when
      // it reads are all taken into Xlib's queue at once, whatever the program does with them.
      if (kCheckFloodMemory && peer_case.peer != Peer::mapping_flood) {
        EXPECT_LE(*after - *before, kMaxFloodGrowthKib)
            << "peak resident memory went from " << *before << " KiB to " << *after << " KiB";
      }
      break;
    }
    case Peer::huge_resources_at_start: {
      // Started in time at the screen's dpi (the start's check): past the bound, the
      // resources count as none. A click still shows.
      EXPECT_EQ(program.click("Command2"), "") << program.program().stderr_text();
      break;
    }
  }
}

}  // namespace
}  // namespace tolvenar::testing
