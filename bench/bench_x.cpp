/*
 * Starts programs under the X harness, watches the screen until the chart's exact pixels appear,
 * and turns those moments into start-up, click, memory and CPU samples. Each timed start relies on
 * an earlier untimed one: locate searches the whole window for the chart's offset, and later
 * starts compare only a few thin strips there. A Run owns one child process, follows its windows
 * through Clients, and keeps the placement and strips it last matched so that finish can wait for
 * them to vanish. Failures travel as exceptions up to measure, measure_first_frames and profile,
 * which store the text in that program's error field.
 */
#include "bench_x.h"

#include "input.h"
#include "process.h"
#include "window_places.h"
#include "x_window.h"

#include <X11/Xlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace bench {
namespace {

using tolvenar::testing::ChildProcess;
using tolvenar::testing::Environment;
using tolvenar::testing::ExitStatus;
using tolvenar::testing::RootPoint;
using tolvenar::testing::SpawnOptions;

// CLOCK_MONOTONIC, the clock the programs' own stage marks are in.
std::int64_t ns_of(std::chrono::steady_clock::time_point t) {
  // Holds where steady_clock shares CLOCK_MONOTONIC's epoch, as on Linux; read_profile_log
  // subtracts a time from here from the times the marks print.
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

std::int64_t now_ns() { return ns_of(std::chrono::steady_clock::now()); }

void sleep_us(long us) { std::this_thread::sleep_for(std::chrono::microseconds(us)); }

// Returns at once when t has passed. The division drops any part below a microsecond.
void sleep_until_ns(std::int64_t t) {
  const std::int64_t left = t - now_ns();
  if (left > 0) sleep_us(static_cast<long>(left / 1000));
}

double ms_between(std::int64_t from, std::int64_t to) {
  return static_cast<double>(to - from) / 1e6;
}

// Searches the PATH of the bench itself, not one set in a subject's env. The first match wins,
// empty entries are skipped, and an empty string means not found.
std::string find_on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path != nullptr ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (!dir.empty() && is_executable(dir + "/" + program)) return dir + "/" + program;
  }
  return "";
}

// ---- the screen ----

struct Span {
  // Relative to the window, so the same spans serve wherever it lies; shows and sample add the
  // placement's origin.
  int x, y, w, h;      // in client coordinates
  RgbaImage expected;  // empty for a sample
};

// A snapshot: it goes stale when the window moves or changes size, so the waiting loops fetch new
// ones on each pass.
struct Placement {
  Window window = 0;
  int x = 0, y = 0, w = 0, h = 0;  // client area on the root
};

// Compares the first three bytes of each pixel, so alpha plays no part. Coordinates are not
// checked here; callers clip them to both images first.
bool same_rgb(const RgbaImage& a, int ax, int ay, const RgbaImage& b, int bx, int by) {
  return std::memcmp(a.pixel(ax, ay), b.pixel(bx, by), 3) == 0;
}

// A root rectangle as it is on the screen; nothing where it is not wholly on the screen.
std::optional<RgbaImage> grab(const XSession& s, int x, int y, int w, int h) {
  // On a screen 1920 wide, x = 1900 with w = 100 ends at 2000 and gives nothing, rather than a
  // picture cut short.
  if (w <= 0 || h <= 0 || x < 0 || y < 0 || x + w > s.screen_width() || y + h > s.screen_height()) {
    return std::nullopt;
  }
  return tolvenar::testing::screenshot_root(s.display(), x, y, w, h);
}

// Windows the window manager took on since the last reset: the programs' client windows.
class Clients {
 public:
  // Root events arrive only from this call on, so a Clients must exist before the program it
  // watches is spawned. The reset drops windows already queued from earlier programs.
  explicit Clients(const XSession& s) : s_(s) {
    XSelectInput(s_.display(), s_.root(), SubstructureNotifyMask);
    reset();
  }
  void reset() {
    pump();
    windows_.clear();
  }
  // A reparenting window manager moves a new window from the root into a frame, and the root
  // reports that with the frame as parent. Moves back to the root are ignored, and a window that
  // is never framed is never recorded. XPending keeps the loop from blocking when the queue is
  // empty.
  void pump() {
    while (XPending(s_.display()) > 0) {
      XEvent ev;
      XNextEvent(s_.display(), &ev);
      if (ev.type == ReparentNotify && ev.xreparent.parent != s_.root()) {
        windows_.push_back(ev.xreparent.window);
      }
    }
  }
  // Where each live client lies now; clients that have gone are dropped.
  std::vector<Placement> placements() {
    pump();
    std::vector<Placement> out;
    std::vector<Window> alive;
    for (Window w : windows_) {
      XWindowAttributes attrs{};
      // A window may be destroyed at any time, and the call then returns 0. Xlib's default error
      // handler would end the bench on the resulting BadWindow, so this relies on a handler that
      // returns.
      if (XGetWindowAttributes(s_.display(), w, &attrs) == 0) continue;
      alive.push_back(w);
      // The window is already in alive here: an unmapped one is not offered for probing, but still
      // counts for any_alive.
      if (attrs.map_state != IsViewable) continue;
      const RootPoint at = tolvenar::testing::client_origin(s_.display(), w);
      out.push_back({w, at.x, at.y, attrs.width, attrs.height});
    }
    windows_ = alive;
    return out;
  }
  bool any_alive() {
    // Called for its side effect of dropping dead windows from the list; the placements themselves
    // are not needed.
    placements();
    return !windows_.empty();
  }

 private:
  const XSession& s_;
  std::vector<Window> windows_;
};

// The chart columns with the most changes from row to row between rows y0 and y1: they show
// both a wrong place and a partial picture.
std::vector<int> busy_columns(const RgbaImage& c, int x0, int x1, int y0, int y1, int count) {
  std::vector<std::pair<int, int>> scored;
  for (int x = x0; x < x1; ++x) {
    int changes = 0;
    for (int y = y0 + 1; y < y1; ++y) changes += same_rgb(c, x, y, c, x, y - 1) ? 0 : 1;
    scored.emplace_back(changes, x);
  }
  // Reverse iterators put the highest change count first; between equal counts the larger x comes
  // first.
  std::sort(scored.rbegin(), scored.rend());
  std::vector<int> picked;
  for (const auto& entry : scored) {
    const int x = entry.second;
    if (static_cast<int>(picked.size()) == count) break;
    // Greedy choice with at least 40 pixels between picks, so that neighbouring columns don't all
    // test the same detail. With columns 100, 120 and 300 in order of score and count 2, 120 is
    // passed over and 100 and 300 are taken. A narrow range can yield fewer than count.
    if (std::all_of(picked.begin(), picked.end(), [x](int p) { return std::abs(p - x) >= 40; })) {
      picked.push_back(x);
    }
  }
  return picked;
}

// The chart with its top-left pixel at (ox, oy) of a client area w x h: its first and last
// visible rows and two busy columns.
std::vector<Span> chart_probe(const RgbaImage& c, int ox, int oy, int w, int h) {
  // The visible part in client coordinates. A chart of 800 x 600 at (-10, 30) in a client of 700 x
  // 500 gives x 0 to 700 and y 30 to 500; subtracting the offset makes the first crop start at
  // chart pixel (10, 0).
  const int x0 = std::max(0, ox), x1 = std::min(w, ox + c.width);
  const int y0 = std::max(0, oy), y1 = std::min(h, oy + c.height);
  // The exception passes straight through wait_first_frame, so too small an overlap ends the run
  // instead of being polled again.
  if (x1 - x0 < 16 || y1 - y0 < 16) throw Failure("the chart would hardly be visible there");
  std::vector<Span> spans;
  for (int y : {y0, y1 - 1}) {
    spans.push_back({x0, y, x1 - x0, 1, tolvenar::testing::crop(c, x0 - ox, y - oy, x1 - x0, 1)});
  }
  // busy_columns works in chart coordinates, so the client range is shifted by the offset on the
  // way in and each column is shifted back for its span.
  for (int cx : busy_columns(c, x0 - ox, x1 - ox, y0 - oy, y1 - oy, 2)) {
    spans.push_back({cx + ox, y0, 1, y1 - y0, tolvenar::testing::crop(c, cx, y0 - oy, 1, y1 - y0)});
  }
  return spans;
}

// Every span must match exactly, and one that is off the screen counts as a mismatch. An empty
// list gives true, so callers must not ask with no spans.
bool shows(const XSession& s, const Placement& p, const std::vector<Span>& spans) {
  for (const Span& span : spans) {
    const std::optional<RgbaImage> got = grab(s, p.x + span.x, p.y + span.y, span.w, span.h);
    if (!got || !tolvenar::testing::same_pixels(*got, span.expected)) return false;
  }
  return true;
}

// Reads the spans' current pixels into one vector.
bool sample(const XSession& s, const Placement& p, const std::vector<Span>& spans,
            std::vector<std::uint8_t>& out) {
  out.clear();
  for (const Span& span : spans) {
    const std::optional<RgbaImage> got = grab(s, p.x + span.x, p.y + span.y, span.w, span.h);
    // Leaves out partly filled, so its content means something only when the result is true.
    if (!got) return false;
    out.insert(out.end(), got->rgba.begin(), got->rgba.end());
  }
  return true;
}

// Where the chart's top-left pixel lies in a client area showing it, if it does.
std::optional<std::pair<int, int>> find_chart(const RgbaImage& c, const RgbaImage& px) {
  const int w = px.width;
  const int h = px.height;
  // A 6 x 6 grid of test points, which rejects most offsets after a few pixel comparisons. In a
  // client 700 wide they lie at x = 100, 200 and so on up to 600.
  std::vector<std::pair<int, int>> points;
  for (int i = 1; i <= 6; ++i) {
    for (int j = 1; j <= 6; ++j) points.emplace_back(w * i / 7, h * j / 7);
  }
  // Offsets start below zero because a scrolled chart can have its top-left pixel outside the
  // window. The first full match wins, going down by rows and then from left to right.
  for (int oy = -(c.height - 1); oy < h; ++oy) {
    for (int ox = -(c.width - 1); ox < w; ++ox) {
      const int x0 = std::max(0, ox), x1 = std::min(w, ox + c.width);
      const int y0 = std::max(0, oy), y1 = std::min(h, oy + c.height);
      // Without a minimum overlap, a small plain corner of the chart could match almost anywhere.
      if (x1 - x0 < 100 || y1 - y0 < 100) continue;
      int inside = 0;
      bool match = true;
      for (const auto& [x, y] : points) {
        if (x < x0 || x >= x1 || y < y0 || y >= y1) continue;
        ++inside;
        if (!same_rgb(px, x, y, c, x - ox, y - oy)) {
          match = false;
          break;
        }
      }
      // Points outside the overlap prove nothing, so at least 12 must have been compared before
      // the costly test of every overlapping pixel below.
      if (!match || inside < 12) continue;
      bool all = true;
      for (int y = y0; y < y1 && all; ++y) {
        for (int x = x0; x < x1 && all; ++x) all = same_rgb(px, x, y, c, x - ox, y - oy);
      }
      if (all) return std::make_pair(ox, oy);
    }
  }
  return std::nullopt;
}

// An absent field becomes a Failure, so that a process that has gone ends the run instead of
// adding a false zero to the samples.
long read_status_kb(pid_t pid, std::string_view field) {
  if (const std::optional<long> kib = tolvenar::testing::status_kib(pid, field)) return *kib;
  throw Failure("no " + std::string(field) + " for pid " + std::to_string(pid));
}

// User and system time of the whole process in clock ticks, not milliseconds. It is a running
// total, so a caller takes the difference of two readings.
long read_cpu_ticks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The program name stands in parentheses and may itself hold spaces or a ')', so only the last
  // one is sure to end it. A process that has gone leaves the text empty and ends in the Failure.
  const auto close = all.rfind(')');
  if (close == std::string::npos) throw Failure("no stat for pid " + std::to_string(pid));
  // Skips the parenthesis and the space after it: "12 (my prog) S 1 ..." leaves "S 1 ...", whose
  // first word is field 3, where the loop starts counting.
  std::istringstream rest(all.substr(close + 2));
  std::string field;
  long utime = 0, stime = 0;
  // Fields after the name: state is the 3rd of the line; utime and stime the 14th and 15th.
  for (int i = 3; i <= 15 && (rest >> field); ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return utime + stime;
}

// Shared objects, fontconfig caches and font files the process has mapped.
void count_mappings(pid_t pid, Profile& p) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
  // Sets, because one file is usually mapped in several segments and should count once.
  std::set<std::string> so, fc, fonts;
  std::string line;
  while (std::getline(in, line)) {
    const auto slash = line.find('/');
    // Anonymous mappings and names such as [heap] hold no slash and are not files.
    if (slash == std::string::npos) continue;
    const std::string path = line.substr(slash);
    // Matches anywhere in the path, so that versioned names such as libc.so.6 count too.
    if (path.find(".so") != std::string::npos) so.insert(path);
    if (path.find("fontconfig") != std::string::npos) fc.insert(path);
    for (const char* ext : {".ttf", ".otf", ".pfb", ".pcf"}) {
      if (path.find(ext) != std::string::npos) fonts.insert(path);
    }
  }
  p.shared_objects.values.push_back(static_cast<double>(so.size()));
  p.fontconfig_files.values.push_back(static_cast<double>(fc.size()));
  p.font_files.values.push_back(static_cast<double>(fonts.size()));
  p.rss_anon_kb.values.push_back(static_cast<double>(read_status_kb(pid, "RssAnon")));
  p.rss_file_kb.values.push_back(static_cast<double>(read_status_kb(pid, "RssFile")));
  // Resident size of the fontconfig mappings and of the big anonymous blocks, from smaps.
  std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
  enum class Kind { other, fontconfig, big_anonymous } kind = Kind::other;
  double fc_kb = 0, big_kb = 0, big_count = 0;
  while (std::getline(smaps, line)) {
    // A mapping's first line starts with its address range; its fields follow as "Name: ...".
    const std::string first = line.substr(0, line.find(' '));
    // A header such as "7f0000000000-7f0000200000 rw-p ..." has a dash in its first word, and a
    // field name ends in a colon. The dash is tested first, so back() is never called on an empty
    // word.
    if (first.find('-') != std::string::npos && first.back() != ':') {
      const auto dash = first.find('-');
      const unsigned long long from = std::stoull(first.substr(0, dash), nullptr, 16);
      const unsigned long long to = std::stoull(first.substr(dash + 1), nullptr, 16);
      std::istringstream fields(line);
      std::string range, perms, offset, device, inode, path;
      fields >> range >> perms >> offset >> device >> inode >> path;
      // Names such as [heap] and [stack] fill the path and so fall under other. A mapping without
      // a path from 7f0000000000 to 7f0000200000 spans 2 MiB and counts as big. The kernel may
      // merge neighbouring anonymous mappings, so this counts mappings, not allocations.
      kind = path.find("fontconfig") != std::string::npos ? Kind::fontconfig
             : (path.empty() && to - from >= (1U << 20))  ? Kind::big_anonymous
                                                          : Kind::other;
      if (kind == Kind::big_anonymous) ++big_count;
    } else if (line.rfind("Rss:", 0) == 0) {
      // Belongs to the latest header line, whose kind still holds.
      const double kb = std::stod(line.substr(4));
      if (kind == Kind::fontconfig) fc_kb += kb;
      if (kind == Kind::big_anonymous) big_kb += kb;
    }
  }
  p.big_blocks.values.push_back(big_count);
  p.big_blocks_rss_kb.values.push_back(big_kb);
  p.fontconfig_rss_kb.values.push_back(fc_kb);
}

// One start of a program: spawned, its chart found on the screen, ended and gone again.
class Run {
 public:
  // clients_ is built in the initialiser list and the child is spawned last, so the new window's
  // reparenting cannot be missed. The session and subject are held by reference and must outlive
  // the Run, and argv must not be empty.
  Run(Session& s, const Subject& subject, const Environment& extra_env = {})
      : s_(s.x), out_dir_(s.out_dir), subject_(subject), clients_(s.x) {
    Environment env = s_.environment();
    env.insert(env.end(), subject.env.begin(), subject.env.end());
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    // The path search happens before the clock starts.
    std::vector<std::string> argv = subject.argv;
    // A name with a slash is used as it stands; others are resolved here, so the search adds
    // nothing to the measured start-up.
    if (argv[0].find('/') == std::string::npos) {
      const std::string found = find_on_path(argv[0]);
      if (found.empty()) throw Failure(argv[0] + " is not installed");
      argv[0] = found;
    }
    SpawnOptions spawn(argv, env);
    spawn.unset_env = subject.unset_env;
    child_.emplace(spawn);
  }
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;
  // BENCH_LOG_DIR keeps what the programs print, for when one will not start.
  ~Run() {
    // Also ends the program when a measurement throws; after finish it is a second stop. It comes
    // before stderr_text so that the log holds the output up to the end. The constructor either
    // fills child_ or throws, so child_ is set here.
    child_->stop();
    if (const char* log_dir = std::getenv("BENCH_LOG_DIR")) {
      std::ofstream(std::string(log_dir) + "/" + subject_.key + ".log") << child_->stderr_text();
    }
  }

  pid_t pid() const { return child_->pid(); }
  std::int64_t spawned_ns() const { return ns_of(child_->started()); }
  std::string stderr_text() const { return child_->stderr_text(); }

  // Polls until a client shows the chart at (ox, oy); returns the time it was first seen.
  std::int64_t wait_first_frame(const RgbaImage& c, int ox, int oy) {
    // Counted from the spawn, not from this call, so the timeout covers the whole start-up.
    const auto deadline = spawned_ns() + static_cast<std::int64_t>(subject_.timeout_s * 1e9);
    std::map<Window, std::vector<Span>> probes;
    while (now_ns() < deadline) {
      for (const Placement& p : clients_.placements()) {
        // Spans are worked out once per window, from its size when first seen, which keeps each
        // later poll down to a few small grabs.
        auto it = probes.find(p.window);
        if (it == probes.end())
          it = probes.emplace(p.window, chart_probe(c, ox, oy, p.w, p.h)).first;
        if (shows(s_, p, it->second)) {
          // Taken after the grabs, so the result includes their cost and up to one polling pause.
          const std::int64_t t = now_ns();
          placement_ = p;
          probe_ = it->second;
          return t;
        }
      }
      check_running("before its first frame");
      sleep_us(200);
    }
    throw Failure(subject_.label + ": " +
                  (probes.empty() ? "no window appeared"
                                  : "the chart never appeared at (" + std::to_string(ox) + ", " +
                                        std::to_string(oy) + ")") +
                  " within " + std::to_string(static_cast<int>(subject_.timeout_s)) + " s");
  }

  // Waits for a window and finds where it shows the chart.
  std::pair<int, int> locate_chart(const RgbaImage& c) {
    const auto deadline = spawned_ns() + static_cast<std::int64_t>(subject_.timeout_s * 1e9);
    std::optional<RgbaImage> last_grab;
    while (now_ns() < deadline) {
      for (const Placement& p : clients_.placements()) {
        // find_chart needs an overlap of 100 pixels each way, so a smaller window could never
        // match.
        if (p.w < 100 || p.h < 100) continue;
        last_grab = grab(s_, p.x, p.y, p.w, p.h);
        if (!last_grab) continue;
        if (auto at = find_chart(c, *last_grab)) {
          placement_ = p;
          // Kept so that finish can tell when the chart has left the screen. The overlap of at
          // least 100 pixels is well above the 16 that chart_probe asks for.
          probe_ = chart_probe(c, at->first, at->second, p.w, p.h);
          return *at;
        }
      }
      check_running("before showing the chart");
      // A coarse pause is enough, since this start is not timed and a full search costs far more
      // than a probe.
      sleep_us(100'000);
    }
    std::string saved;
    if (last_grab && !out_dir_.empty()) {
      saved = out_dir_ + "/" + subject_.key + "-window.ppm";
      tolvenar::testing::save_ppm(*last_grab, saved);
      saved = " (its window as last seen: " + saved + ")";
    }
    throw Failure(subject_.label + ": " +
                  (last_grab ? "its window never showed the chart" + saved : "no window appeared") +
                  " within " + std::to_string(static_cast<int>(subject_.timeout_s)) + " s");
  }

  const Placement& placement() const { return placement_; }

  // A zero wait makes this a poll. Any exit counts as a failure here, even one with status 0.
  void check_running(const char* when) {
    if (const std::optional<ExitStatus> status = child_->wait_exit(std::chrono::milliseconds(0))) {
      throw Failure(subject_.label + " ended with " + status->describe() + " " + when);
    }
  }

  // Ends the program and waits until its window and its chart have left the screen.
  void finish() {
    // The order matters: the next start is timed by the same pixels in what may be the same place,
    // so a picture left on the screen would be taken for its first frame. Both waits share one
    // deadline of 3 s.
    child_->stop();
    const std::int64_t deadline = now_ns() + 3'000'000'000;
    while (clients_.any_alive()) {
      if (now_ns() > deadline) throw Failure(subject_.label + ": window stayed after the end");
      sleep_us(1000);
    }
    XSync(s_.display(), False);
    // The empty test is needed because shows is true for no spans, which would hold the loop until
    // the deadline.
    while (!probe_.empty() && shows(s_, placement_, probe_)) {
      if (now_ns() > deadline) throw Failure(subject_.label + ": chart stayed on the screen");
      sleep_us(1000);
    }
  }

 private:
  XSession& s_;
  const std::string& out_dir_;
  const Subject& subject_;
  Clients clients_;
  std::optional<ChildProcess> child_;
  Placement placement_;
  std::vector<Span> probe_;
};

// Click-to-screen: DOWN then UP, alternating, each timed until the screen shows the moved
// chart (learnt from one untimed DOWN and UP first).
void measure_clicks(Session& session, const RgbaImage& c, const Subject& subject, SubjectResults& r,
                    int clicks) {
  Run run(session, subject);
  const XSession& s = session.x;
  run.wait_first_frame(c, r.chart_x, r.chart_y);
  sleep_us(300'000);
  const Placement p = run.placement();
  std::vector<Span> columns;
  const int x0 = std::max(0, r.chart_x), x1 = std::min(p.w, r.chart_x + c.width);
  // Scores the chart's full height, not just the visible rows, because a click brings other rows
  // into view.
  for (int cx : busy_columns(c, x0 - r.chart_x, x1 - r.chart_x, 0, c.height, 3)) {
    // Strips over the full client height with no expected picture: they are sampled and compared
    // with earlier samples.
    columns.push_back({cx + r.chart_x, 0, 1, p.h, {}});
  }
  const RootPoint up{p.x + centre_x(kUp.rect), p.y + centre_y(kUp.rect)};
  const RootPoint down{p.x + centre_x(kDown.rect), p.y + centre_y(kDown.rect)};
  auto click = [&](RootPoint at) {
    tolvenar::testing::fake_motion(s, at);
    sleep_us(20'000);
    // Read after the pointer has moved and 20 ms have passed, so neither is part of the measured
    // delay.
    const std::int64_t t = now_ns();
    tolvenar::testing::fake_button_click(s);
    return t;
  };
  std::vector<std::uint8_t> before, now, down_state;
  // The picture before the first click is also the target for every UP.
  if (!sample(s, p, columns, before)) throw Failure(subject.label + ": window off the screen");
  // Leaves the last sample in now, which the code after the first click goes on to use.
  auto wait_for = [&](auto&& done, const char* what) {
    const std::int64_t deadline = now_ns() + 2'000'000'000;
    while (now_ns() < deadline) {
      if (sample(s, p, columns, now) && done(now)) return now_ns();
      run.check_running(what);
      sleep_us(100);
    }
    throw Failure(subject.label + ": " + what + " did not reach the screen within 2 s");
  };
  click(down);
  wait_for([&](const auto& v) { return v != before; }, "a click on DOWN");
  // Settled: unchanged for 150 ms.
  std::int64_t stable_since = now_ns();
  // The first change may be only a partly drawn picture, so the target for DOWN is replaced until
  // nothing has changed for 150 ms.
  down_state = now;
  while (now_ns() - stable_since < 150'000'000) {
    sample(s, p, columns, now);
    if (now != down_state) {
      down_state = now;
      stable_since = now_ns();
    }
    sleep_us(1000);
  }
  click(up);
  // Requires UP to restore the starting pixels exactly, since the timed clicks below wait for that
  // same state.
  wait_for([&](const auto& v) { return v == before; }, "a click on UP");
  for (int i = 0; i < clicks; ++i) {
    // Even numbers press DOWN: the untimed pair has returned the chart to its start, so 5 clicks
    // go DOWN, UP, DOWN, UP, DOWN.
    const bool is_down = i % 2 == 0;
    const auto& target = is_down ? down_state : before;
    const std::int64_t t = click(is_down ? down : up);
    const std::int64_t seen =
        wait_for([&](const auto& v) { return v == target; }, is_down ? "DOWN" : "UP");
    r.click_ms.values.push_back(ms_between(t, seen));
  }
  run.finish();
}

// One timed start: first frame, memory after it and after 2 s idle, CPU over 3 s idle.
void first_frame_run(Session& s, const RgbaImage& c, const Subject& subject, SubjectResults& r) {
  Run run(s, subject);
  const std::int64_t seen = run.wait_first_frame(c, r.chart_x, r.chart_y);
  r.first_frame_ms.values.push_back(ms_between(run.spawned_ns(), seen));
  if (subject.idle) {
    r.hwm_first_kb.values.push_back(static_cast<double>(read_status_kb(run.pid(), "VmHWM")));
    // Counts from the first frame, so the time spent reading memory does not lengthen the idle
    // period. VmHWM is a peak, so the second reading can't be lower than the first.
    sleep_until_ns(seen + 2'000'000'000);
    run.check_running("while idle");
    r.hwm_idle_kb.values.push_back(static_cast<double>(read_status_kb(run.pid(), "VmHWM")));
    const long ticks = read_cpu_ticks(run.pid());
    sleep_us(3'000'000);
    run.check_running("while idle");
    r.idle_ticks.values.push_back(static_cast<double>(read_cpu_ticks(run.pid()) - ticks));
  }
  run.finish();
}

// The untimed first start: warms the caches and finds where the program puts the chart.
void locate(Session& s, const RgbaImage& c, const Subject& subject, SubjectResults& r) {
  Run run(s, subject);
  const auto [x, y] = run.locate_chart(c);
  r.chart_x = x;
  r.chart_y = y;
  run.finish();
}

// Cycles per microsecond, which is MHz: 600,000,000 cycles over 200,000 µs give 3000. Other
// processors get 0, which makes read_profile_log leave out the loader time.
double tsc_mhz() {
#if defined(__x86_64__) || defined(__i386__)
  const std::int64_t t0 = now_ns();
  const unsigned long long c0 = __rdtsc();
  sleep_us(200'000);
  const unsigned long long c1 = __rdtsc();
  return static_cast<double>(c1 - c0) / (static_cast<double>(now_ns() - t0) / 1e3);
#else
  return 0;
#endif
}

void read_profile_log(const std::string& text, std::int64_t spawned, Profile& p, double mhz) {
  std::istringstream in(text);
  std::string line;
  bool loader_seen = false;
  std::set<std::string> reached;  // a stage counts the first time a start reaches it
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string first, name;
    long long t = 0;
    if (line.rfind("stage ", 0) == 0 && (words >> first >> name >> t)) {
      if (!reached.insert(name).second) continue;
      // The name is added only in the first run that reaches it, so the order is that of first
      // appearance over all runs.
      if (!p.stages.contains(name)) p.stage_order.push_back(name);
      p.stages[name].values.push_back(static_cast<double>(t - spawned) / 1e6);
      continue;
    }
    const auto total = line.find("total startup time in dynamic loader:");
    // Only the first such line of a start counts, and a zero mhz must not reach the division.
    if (total != std::string::npos && !loader_seen && mhz > 0) {
      loader_seen = true;
      const double cycles = std::stod(line.substr(line.find(':', total) + 1));
      // Cycles over MHz are microseconds: 1,500,000 cycles at 3000 MHz are 500 µs, or 0.5 ms.
      p.loader_ms.values.push_back(cycles / mhz / 1e3);
    }
    // The count at start-up: a process ended by a signal prints no final figures.
    const auto relocs = line.find(" number of relocations:");
    if (relocs != std::string::npos && line.find("final") == std::string::npos) {
      p.relocations.values.push_back(std::stod(line.substr(line.find(':', relocs) + 1)));
    }
  }
}

}  // namespace

// stat follows links, so a link to a regular file passes, while a directory fails even with its
// execute bit set. Without need_exec_bit, being a regular file is enough.
bool is_executable(const std::string& path, bool need_exec_bit) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         (!need_exec_bit || access(path.c_str(), X_OK) == 0);
}

bool on_path(const std::string& program) { return !find_on_path(program).empty(); }

SubjectResults measure_first_frames(Session& session, const RgbaImage& chart,
                                    const Subject& subject, int runs) {
  SubjectResults r;
  // A missing program gives empty series and no error, which tells it from one that failed.
  if (!subject.missing.empty()) return r;
  try {
    locate(session, chart, subject, r);
    for (int i = 0; i < runs; ++i) first_frame_run(session, chart, subject, r);
  } catch (const std::exception& e) {
    r.error = e.what();
    std::fprintf(stderr, "bench: %s\n", e.what());
  }
  return r;
}

Results measure(Session& session, const RgbaImage& chart, const std::vector<Subject>& subjects,
                int runs, int clicks) {
  Results results;
  // Pointers into the caller's vector, which must stay unchanged until the end. Only programs
  // whose chart was located get in.
  std::vector<const Subject*> ready;
  for (const Subject& s : subjects) {
    SubjectResults& r = results.subjects[s.key];
    if (!s.missing.empty()) continue;
    try {
      locate(session, chart, s, r);
      ready.push_back(&s);
    } catch (const std::exception& e) {
      r.error = e.what();
      std::fprintf(stderr, "bench: %s\n", e.what());
    }
  }
  // Rounds go through every program in turn, so that a slow spell of the machine falls on all.
  for (int round = 0; round < runs; ++round) {
    std::printf("bench: start-up round %d of %d\r", round + 1, runs);
    std::fflush(stdout);
    for (const Subject* s : ready) {
      SubjectResults& r = results.subjects[s->key];
      // After a failure the program sits out the remaining rounds, but the samples it already gave
      // are kept.
      if (!r.error.empty()) continue;
      try {
        first_frame_run(session, chart, *s, r);
      } catch (const std::exception& e) {
        r.error = e.what();
        std::fprintf(stderr, "\nbench: %s\n", e.what());
      }
    }
  }
  std::printf("\n");
  // The clicks too, a share of them per program and round: a series of 200 clicks on one
  // program after the other let a busy spell of the machine fall on one of them only.
  constexpr int kClickRounds = 10;
  for (int round = 0; round < kClickRounds; ++round) {
    // Spreads the remainder over the first rounds: 25 clicks give 3 in each of five rounds and 2
    // in each of the other five.
    const int share = clicks / kClickRounds + (round < clicks % kClickRounds ? 1 : 0);
    std::printf("bench: click round %d of %d, %d clicks each\r", round + 1, kClickRounds, share);
    std::fflush(stdout);
    for (const Subject* s : ready) {
      SubjectResults& r = results.subjects[s->key];
      // A share of 0 is skipped because measure_clicks would still start the program and make its
      // two untimed clicks.
      if (!s->clicks || !r.error.empty() || share == 0) continue;
      try {
        measure_clicks(session, chart, *s, r, share);
      } catch (const std::exception& e) {
        r.error = e.what();
        std::fprintf(stderr, "\nbench: %s\n", e.what());
      }
    }
  }
  std::printf("\n");
  return results;
}

std::map<std::string, Profile> profile(Session& session, const RgbaImage& chart,
                                       const std::vector<Subject>& subjects, int runs) {
  std::map<std::string, Profile> out;
  const double mhz = tsc_mhz();
  for (const Subject& s : subjects) {
    if (!s.missing.empty()) continue;
    Profile& p = out[s.key];
    std::printf("bench: profiling %s\n", s.label.c_str());
    std::fflush(stdout);
    // Serves only to carry the chart's offset from locate to the timed runs.
    SubjectResults where;
    try {
      locate(session, chart, s, where);
      const std::string log = session.out_dir + "/profile-" + s.key + ".log";
      for (int i = 0; i < runs; ++i) {
        Run run(session, s, {{"LD_DEBUG", "statistics"}, {"TOLVENAR_BENCH_TRACE", "1"}});
        const std::int64_t seen = run.wait_first_frame(chart, where.chart_x, where.chart_y);
        // The space in this name keeps it apart from the logged stages, whose names are read as
        // single words.
        if (!p.stages.contains("first frame")) p.stage_order.push_back("first frame");
        p.stages["first frame"].values.push_back(ms_between(run.spawned_ns(), seen));
        // Must come before finish, while the process still has its entries under /proc.
        count_mappings(run.pid(), p);
        // Ends the program before its output is read, so the text holds all it wrote in this run.
        run.finish();
        // The last run's output stays for a person to read.
        const std::string text = run.stderr_text();
        std::ofstream(log) << text;
        read_profile_log(text, run.spawned_ns(), p, mhz);
      }
    } catch (const std::exception& e) {
      // Gives up this program's remaining runs but keeps its figures so far, and the loop goes on
      // to the next one.
      p.error = e.what();
      std::fprintf(stderr, "bench: %s\n", e.what());
    }
  }
  return out;
}

}  // namespace bench
