#include "bench_x.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <set>
#include <sstream>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace bench {
namespace {

std::string find_on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path != nullptr ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (!dir.empty() && is_executable(dir + "/" + program)) return dir + "/" + program;
  }
  return "";
}

// Pids still running, so that an interrupt ends them too.
std::vector<pid_t>& live_pids() {
  static std::vector<pid_t> pids;
  return pids;
}

void on_interrupt(int sig) {
  for (pid_t pid : live_pids()) kill(pid, SIGKILL);
  signal(sig, SIG_DFL);
  raise(sig);
}

int x_errors = 0;
int count_x_error(Display*, XErrorEvent*) {
  ++x_errors;
  return 0;
}

void sleep_us(long us) {
  timespec ts{us / 1000000, (us % 1000000) * 1000};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

void sleep_until_ns(std::int64_t t) {
  const std::int64_t left = t - now_ns();
  if (left > 0) sleep_us(static_cast<long>(left / 1000));
}

double ms_between(std::int64_t from, std::int64_t to) {
  return static_cast<double>(to - from) / 1e6;
}

pid_t spawn(std::vector<std::string> argv, const std::vector<std::string>& env,
            const std::string& stderr_path, std::int64_t* spawned_ns) {
  // The path search happens before the clock starts.
  if (argv[0].find('/') == std::string::npos) {
    const std::string found = find_on_path(argv[0]);
    if (found.empty()) throw Failure(argv[0] + " is not installed");
    argv[0] = found;
  }
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  pid_t pid = -1;
  if (spawned_ns != nullptr) *spawned_ns = now_ns();
  const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw Failure("cannot start " + argv[0] + ": " + std::strerror(rc));
  live_pids().push_back(pid);
  return pid;
}

void forget_pid(pid_t pid) {
  auto& pids = live_pids();
  pids.erase(std::remove(pids.begin(), pids.end(), pid), pids.end());
}

// SIGTERM, then SIGKILL after 2 s; reaps the process either way.
void end_process(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  const std::int64_t deadline = now_ns() + 2'000'000'000;
  int status = 0;
  while (now_ns() < deadline) {
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid || (r < 0 && errno == ECHILD)) {
      forget_pid(pid);
      return;
    }
    sleep_us(1000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  forget_pid(pid);
}

std::vector<std::string> environment(int display,
                                     const std::vector<std::pair<std::string, std::string>>& env) {
  std::vector<std::string> out;
  std::set<std::string> overridden{"DISPLAY"};
  for (const auto& [k, v] : env) overridden.insert(k);
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (!overridden.contains(entry.substr(0, entry.find('=')))) out.push_back(entry);
  }
  if (display >= 0) out.push_back("DISPLAY=:" + std::to_string(display));
  for (const auto& [k, v] : env) out.push_back(k + "=" + v);
  return out;
}

// ---- the screen ----

struct Span {
  int x, y, w, h;                       // in client coordinates
  std::vector<std::uint32_t> expected;  // row by row; empty for a sample
};

struct Placement {
  Window window = 0;
  int x = 0, y = 0, w = 0, h = 0;  // client area on the root
};

// Reads a root rectangle as 0xRRGGBB values; false where it is not wholly on the screen.
bool grab(const Session& s, int x, int y, int w, int h, std::vector<std::uint32_t>& out) {
  if (w <= 0 || h <= 0 || x < 0 || y < 0 || x + w > s.screen_width() || y + h > s.screen_height()) {
    return false;
  }
  XImage* img = XGetImage(s.dpy(), s.root(), x, y, static_cast<unsigned>(w),
                          static_cast<unsigned>(h), AllPlanes, ZPixmap);
  if (img == nullptr) return false;
  out.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  for (int row = 0; row < h; ++row) {
    const char* line = img->data + static_cast<std::ptrdiff_t>(row) * img->bytes_per_line;
    for (int col = 0; col < w; ++col) {
      std::uint32_t v;
      std::memcpy(&v, line + static_cast<std::ptrdiff_t>(col) * 4, 4);
      out[static_cast<std::size_t>(row) * static_cast<std::size_t>(w) +
          static_cast<std::size_t>(col)] = v & 0xFFFFFFU;
    }
  }
  XDestroyImage(img);
  return true;
}

struct Picture {
  int w = 0, h = 0;
  std::vector<std::uint32_t> px;
};

void save_ppm(const std::string& path, const Picture& pic) {
  std::ofstream out(path, std::ios::binary);
  out << "P6 " << pic.w << " " << pic.h << " 255\n";
  for (std::uint32_t v : pic.px) {
    const char rgb[3] = {static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                         static_cast<char>(v)};
    out.write(rgb, 3);
  }
}

// Windows the window manager took on since the last reset: the programs' client windows.
class Clients {
 public:
  explicit Clients(const Session& s) : s_(s) { reset(); }
  void reset() {
    pump();
    windows_.clear();
  }
  void pump() {
    while (XPending(s_.dpy()) > 0) {
      XEvent ev;
      XNextEvent(s_.dpy(), &ev);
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
      const int before = x_errors;
      XWindowAttributes attrs{};
      const Status ok = XGetWindowAttributes(s_.dpy(), w, &attrs);
      int x = 0, y = 0;
      Window child = 0;
      if (ok != 0 && x_errors == before) {
        XTranslateCoordinates(s_.dpy(), w, s_.root(), 0, 0, &x, &y, &child);
      }
      if (ok == 0 || x_errors != before) continue;
      alive.push_back(w);
      if (attrs.map_state == IsViewable) out.push_back({w, x, y, attrs.width, attrs.height});
    }
    windows_ = alive;
    return out;
  }
  bool any_alive() {
    placements();
    return !windows_.empty();
  }

 private:
  const Session& s_;
  std::vector<Window> windows_;
};

// The chart columns with the most changes from row to row between rows y0 and y1: they show
// both a wrong place and a partial picture.
std::vector<int> busy_columns(const Chart& c, int x0, int x1, int y0, int y1, int count) {
  std::vector<std::pair<int, int>> scored;
  for (int x = x0; x < x1; ++x) {
    int changes = 0;
    for (int y = y0 + 1; y < y1; ++y) changes += c.at(x, y) != c.at(x, y - 1) ? 1 : 0;
    scored.emplace_back(changes, x);
  }
  std::sort(scored.rbegin(), scored.rend());
  std::vector<int> picked;
  for (const auto& entry : scored) {
    const int x = entry.second;
    if (static_cast<int>(picked.size()) == count) break;
    if (std::all_of(picked.begin(), picked.end(), [x](int p) { return std::abs(p - x) >= 40; })) {
      picked.push_back(x);
    }
  }
  return picked;
}

// The chart with its top-left pixel at (ox, oy) of a client area w x h: its first and last
// visible rows and two busy columns.
std::vector<Span> chart_probe(const Chart& c, int ox, int oy, int w, int h) {
  const int x0 = std::max(0, ox), x1 = std::min(w, ox + c.width);
  const int y0 = std::max(0, oy), y1 = std::min(h, oy + c.height);
  if (x1 - x0 < 16 || y1 - y0 < 16) throw Failure("the chart would hardly be visible there");
  std::vector<Span> spans;
  for (int y : {y0, y1 - 1}) {
    Span s{x0, y, x1 - x0, 1, {}};
    for (int x = x0; x < x1; ++x) s.expected.push_back(c.at(x - ox, y - oy));
    spans.push_back(std::move(s));
  }
  for (int cx : busy_columns(c, x0 - ox, x1 - ox, y0 - oy, y1 - oy, 2)) {
    Span s{cx + ox, y0, 1, y1 - y0, {}};
    for (int y = y0; y < y1; ++y) s.expected.push_back(c.at(cx, y - oy));
    spans.push_back(std::move(s));
  }
  return spans;
}

bool shows(const Session& s, const Placement& p, const std::vector<Span>& spans) {
  std::vector<std::uint32_t> got;
  for (const Span& span : spans) {
    if (!grab(s, p.x + span.x, p.y + span.y, span.w, span.h, got)) return false;
    if (got != span.expected) return false;
  }
  return true;
}

// Reads the spans' current pixels into one vector.
bool sample(const Session& s, const Placement& p, const std::vector<Span>& spans,
            std::vector<std::uint32_t>& out) {
  out.clear();
  std::vector<std::uint32_t> got;
  for (const Span& span : spans) {
    if (!grab(s, p.x + span.x, p.y + span.y, span.w, span.h, got)) return false;
    out.insert(out.end(), got.begin(), got.end());
  }
  return true;
}

// Where the chart's top-left pixel lies in a client area showing it, if it does.
std::optional<std::pair<int, int>> find_chart(const Chart& c, const std::vector<std::uint32_t>& px,
                                              int w, int h) {
  auto at = [&](int x, int y) {
    return px[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
              static_cast<std::size_t>(x)];
  };
  std::vector<std::pair<int, int>> points;
  for (int i = 1; i <= 6; ++i) {
    for (int j = 1; j <= 6; ++j) points.emplace_back(w * i / 7, h * j / 7);
  }
  for (int oy = -(c.height - 1); oy < h; ++oy) {
    for (int ox = -(c.width - 1); ox < w; ++ox) {
      const int x0 = std::max(0, ox), x1 = std::min(w, ox + c.width);
      const int y0 = std::max(0, oy), y1 = std::min(h, oy + c.height);
      if (x1 - x0 < 100 || y1 - y0 < 100) continue;
      int inside = 0;
      bool match = true;
      for (const auto& [x, y] : points) {
        if (x < x0 || x >= x1 || y < y0 || y >= y1) continue;
        ++inside;
        if (at(x, y) != c.at(x - ox, y - oy)) {
          match = false;
          break;
        }
      }
      if (!match || inside < 12) continue;
      bool all = true;
      for (int y = y0; y < y1 && all; ++y) {
        for (int x = x0; x < x1 && all; ++x) all = at(x, y) == c.at(x - ox, y - oy);
      }
      if (all) return std::make_pair(ox, oy);
    }
  }
  return std::nullopt;
}

long read_status_kb(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  }
  throw Failure("no " + field + " for pid " + std::to_string(pid));
}

long read_cpu_ticks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto close = all.rfind(')');
  if (close == std::string::npos) throw Failure("no stat for pid " + std::to_string(pid));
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
  std::set<std::string> so, fc, fonts;
  std::string line;
  while (std::getline(in, line)) {
    const auto slash = line.find('/');
    if (slash == std::string::npos) continue;
    const std::string path = line.substr(slash);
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
    if (first.find('-') != std::string::npos && first.back() != ':') {
      const auto dash = first.find('-');
      const unsigned long long from = std::stoull(first.substr(0, dash), nullptr, 16);
      const unsigned long long to = std::stoull(first.substr(dash + 1), nullptr, 16);
      std::istringstream fields(line);
      std::string range, perms, offset, device, inode, path;
      fields >> range >> perms >> offset >> device >> inode >> path;
      kind = path.find("fontconfig") != std::string::npos ? Kind::fontconfig
             : (path.empty() && to - from >= (1U << 20))  ? Kind::big_anonymous
                                                          : Kind::other;
      if (kind == Kind::big_anonymous) ++big_count;
    } else if (line.rfind("Rss:", 0) == 0) {
      const double kb = std::stod(line.substr(4));
      if (kind == Kind::fontconfig) fc_kb += kb;
      if (kind == Kind::big_anonymous) big_kb += kb;
    }
  }
  p.big_blocks.values.push_back(big_count);
  p.big_blocks_rss_kb.values.push_back(big_kb);
  p.fontconfig_rss_kb.values.push_back(fc_kb);
}

std::string describe_exit(int status) {
  if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "was killed by signal " + std::to_string(WTERMSIG(status));
  return "ended";
}

// One start of a program: spawned, its chart found on the screen, ended and gone again.
class Run {
 public:
  Run(Session& s, const Subject& subject,
      const std::vector<std::pair<std::string, std::string>>& extra_env = {},
      const std::string& stderr_path = "")
      : s_(s), subject_(subject), clients_(s) {
    auto env = subject.env;
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    // BENCH_LOG_DIR keeps what the programs print, for when one will not start.
    const char* log_dir = std::getenv("BENCH_LOG_DIR");
    std::string err = stderr_path;
    if (err.empty())
      err = log_dir != nullptr ? std::string(log_dir) + "/" + subject.key + ".log" : "/dev/null";
    child_.emplace(subject.argv, s.display_number(), env, err);
  }
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;
  ~Run() {
    if (child_) child_->stop();
  }

  pid_t pid() const { return child_->pid(); }
  std::int64_t spawned_ns() const { return child_->spawned_ns(); }

  // Polls until a client shows the chart at (ox, oy); returns the time it was first seen.
  std::int64_t wait_first_frame(const Chart& c, int ox, int oy) {
    const auto deadline =
        child_->spawned_ns() + static_cast<std::int64_t>(subject_.timeout_s * 1e9);
    std::map<Window, std::vector<Span>> probes;
    while (now_ns() < deadline) {
      for (const Placement& p : clients_.placements()) {
        auto it = probes.find(p.window);
        if (it == probes.end())
          it = probes.emplace(p.window, chart_probe(c, ox, oy, p.w, p.h)).first;
        if (shows(s_, p, it->second)) {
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
  std::pair<int, int> locate_chart(const Chart& c) {
    const auto deadline =
        child_->spawned_ns() + static_cast<std::int64_t>(subject_.timeout_s * 1e9);
    bool seen_window = false;
    std::vector<std::uint32_t> px;
    while (now_ns() < deadline) {
      for (const Placement& p : clients_.placements()) {
        seen_window = true;
        if (p.w < 100 || p.h < 100 || !grab(s_, p.x, p.y, p.w, p.h, px)) continue;
        last_grab_ = {p.w, p.h, px};
        if (auto at = find_chart(c, px, p.w, p.h)) {
          placement_ = p;
          probe_ = chart_probe(c, at->first, at->second, p.w, p.h);
          return *at;
        }
      }
      check_running("before showing the chart");
      sleep_us(100'000);
    }
    std::string saved;
    if (seen_window && !s_.out_dir().empty()) {
      saved = s_.out_dir() + "/" + subject_.key + "-window.ppm";
      save_ppm(saved, last_grab_);
      saved = " (its window as last seen: " + saved + ")";
    }
    throw Failure(
        subject_.label + ": " +
        (seen_window ? "its window never showed the chart" + saved : "no window appeared") +
        " within " + std::to_string(static_cast<int>(subject_.timeout_s)) + " s");
  }

  const Placement& placement() const { return placement_; }

  void check_running(const char* when) {
    if (auto status = child_->exited()) {
      throw Failure(subject_.label + " " + describe_exit(*status) + " " + when);
    }
  }

  // Ends the program and waits until its window and its chart have left the screen.
  void finish() {
    child_->stop();
    const std::int64_t deadline = now_ns() + 3'000'000'000;
    while (clients_.any_alive()) {
      if (now_ns() > deadline) throw Failure(subject_.label + ": window stayed after the end");
      sleep_us(1000);
    }
    XSync(s_.dpy(), False);
    while (!probe_.empty() && shows(s_, placement_, probe_)) {
      if (now_ns() > deadline) throw Failure(subject_.label + ": chart stayed on the screen");
      sleep_us(1000);
    }
  }

 private:
  Session& s_;
  const Subject& subject_;
  Clients clients_;
  std::optional<Child> child_;
  Placement placement_;
  std::vector<Span> probe_;
  Picture last_grab_;
};

// Click-to-screen: DOWN then UP, alternating, each timed until the screen shows the moved
// chart (learnt from one untimed DOWN and UP first).
void measure_clicks(Session& s, const Chart& c, const Subject& subject, SubjectResults& r,
                    int clicks) {
  Run run(s, subject);
  run.wait_first_frame(c, r.chart_x, r.chart_y);
  sleep_us(300'000);
  const Placement p = run.placement();
  std::vector<Span> columns;
  const int x0 = std::max(0, r.chart_x), x1 = std::min(p.w, r.chart_x + c.width);
  for (int cx : busy_columns(c, x0 - r.chart_x, x1 - r.chart_x, 0, c.height, 3)) {
    columns.push_back({cx + r.chart_x, 0, 1, p.h, {}});
  }
  // The buttons' centres at 96 dpi, in client coordinates.
  const int button_x = p.x + 664 + 8;
  const int up_y = p.y + 8 + 68;
  const int down_y = p.y + 248 + 68;
  Display* dpy = s.dpy();
  auto click = [&](int y) {
    XTestFakeMotionEvent(dpy, -1, button_x, y, CurrentTime);
    XSync(dpy, False);
    sleep_us(20'000);
    const std::int64_t t = now_ns();
    XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
    XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
    XFlush(dpy);
    return t;
  };
  std::vector<std::uint32_t> before, now, down_state;
  if (!sample(s, p, columns, before)) throw Failure(subject.label + ": window off the screen");
  auto wait_for = [&](auto&& done, const char* what) {
    const std::int64_t deadline = now_ns() + 2'000'000'000;
    while (now_ns() < deadline) {
      if (sample(s, p, columns, now) && done(now)) return now_ns();
      run.check_running(what);
      sleep_us(100);
    }
    throw Failure(subject.label + ": " + what + " did not reach the screen within 2 s");
  };
  click(down_y);
  wait_for([&](const auto& v) { return v != before; }, "a click on DOWN");
  // Settled: unchanged for 150 ms.
  std::int64_t stable_since = now_ns();
  down_state = now;
  while (now_ns() - stable_since < 150'000'000) {
    sample(s, p, columns, now);
    if (now != down_state) {
      down_state = now;
      stable_since = now_ns();
    }
    sleep_us(1000);
  }
  click(up_y);
  wait_for([&](const auto& v) { return v == before; }, "a click on UP");
  for (int i = 0; i < clicks; ++i) {
    const bool down = i % 2 == 0;
    const auto& target = down ? down_state : before;
    const std::int64_t t = click(down ? down_y : up_y);
    const std::int64_t seen =
        wait_for([&](const auto& v) { return v == target; }, down ? "DOWN" : "UP");
    r.click_ms.values.push_back(ms_between(t, seen));
  }
  run.finish();
}

// One timed start: first frame, memory after it and after 2 s idle, CPU over 3 s idle.
void first_frame_run(Session& s, const Chart& c, const Subject& subject, SubjectResults& r) {
  Run run(s, subject);
  const std::int64_t seen = run.wait_first_frame(c, r.chart_x, r.chart_y);
  r.first_frame_ms.values.push_back(ms_between(run.spawned_ns(), seen));
  if (subject.idle) {
    r.hwm_first_kb.values.push_back(static_cast<double>(read_status_kb(run.pid(), "VmHWM")));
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
void locate(Session& s, const Chart& c, const Subject& subject, SubjectResults& r) {
  Run run(s, subject);
  const auto [x, y] = run.locate_chart(c);
  r.chart_x = x;
  r.chart_y = y;
  run.finish();
}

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

void read_profile_log(const std::string& path, std::int64_t spawned, Profile& p, double mhz) {
  std::ifstream in(path);
  std::string line;
  bool loader_seen = false;
  std::set<std::string> reached;  // a stage counts the first time a start reaches it
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string first, name;
    long long t = 0;
    if (line.rfind("stage ", 0) == 0 && (words >> first >> name >> t)) {
      if (!reached.insert(name).second) continue;
      if (!p.stages.contains(name)) p.stage_order.push_back(name);
      p.stages[name].values.push_back(static_cast<double>(t - spawned) / 1e6);
      continue;
    }
    const auto total = line.find("total startup time in dynamic loader:");
    if (total != std::string::npos && !loader_seen && mhz > 0) {
      loader_seen = true;
      const double cycles = std::stod(line.substr(line.find(':', total) + 1));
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

std::int64_t now_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

Chart::Chart(const tolvenar::RgbaImage& image) : width(image.width), height(image.height) {
  rgb.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
    rgb.push_back((std::uint32_t{image.rgba[i]} << 16) | (std::uint32_t{image.rgba[i + 1]} << 8) |
                  image.rgba[i + 2]);
  }
}

bool is_executable(const std::string& path, bool need_exec_bit) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         (!need_exec_bit || access(path.c_str(), X_OK) == 0);
}

bool on_path(const std::string& program) { return !find_on_path(program).empty(); }

Child::Child(const std::vector<std::string>& argv, int display,
             const std::vector<std::pair<std::string, std::string>>& env,
             const std::string& stderr_path) {
  pid_ = spawn(argv, environment(display, env), stderr_path, &spawned_ns_);
}

Child::~Child() { stop(); }

std::optional<int> Child::exited() {
  if (reaped_) return 0;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    reaped_ = true;
    forget_pid(pid_);
    return status;
  }
  return std::nullopt;
}

void Child::stop() {
  if (reaped_) return;
  end_process(pid_);
  reaped_ = true;
}

Session::Session(std::string out_dir) : out_dir_(std::move(out_dir)) {
  try {
    start();
  } catch (...) {
    shut_down();
    throw;
  }
}

Session::~Session() { shut_down(); }

void Session::shut_down() {
  if (dpy_ != nullptr) XCloseDisplay(dpy_);
  dpy_ = nullptr;
  end_process(wm_);
  end_process(xvfb_);
  wm_ = xvfb_ = -1;
}

void Session::start() {
  signal(SIGINT, on_interrupt);
  signal(SIGTERM, on_interrupt);
  signal(SIGHUP, on_interrupt);
  signal(SIGPIPE, SIG_IGN);
  int fds[2];
  if (pipe(fds) != 0) throw Failure("pipe failed");
  fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  try {
    xvfb_ = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-dpi", "96", "-screen", "0",
                   "1280x1024x24", "-br", "-nolisten", "tcp", "-noreset"},
                  environment(-1, {}), "/dev/null", nullptr);
  } catch (...) {
    close(fds[0]);
    close(fds[1]);
    throw;
  }
  close(fds[1]);
  std::string number;
  const std::int64_t deadline = now_ns() + 10'000'000'000;
  while (number.find('\n') == std::string::npos && now_ns() < deadline) {
    pollfd pfd{fds[0], POLLIN, 0};
    if (poll(&pfd, 1, 100) > 0) {
      char buf[16];
      const ssize_t n = read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      number.append(buf, static_cast<std::size_t>(n));
    }
  }
  close(fds[0]);
  if (number.find('\n') == std::string::npos) {
    throw Failure("Xvfb did not report its display within 10 s");
  }
  display_ = std::stoi(number);
  const std::string name = ":" + std::to_string(display_);
  while ((dpy_ = XOpenDisplay(name.c_str())) == nullptr && now_ns() < deadline) sleep_us(10'000);
  if (dpy_ == nullptr) throw Failure("cannot connect to Xvfb on " + name);
  XSetErrorHandler(count_x_error);
  const int scr = DefaultScreen(dpy_);
  root_ = RootWindow(dpy_, scr);
  screen_w_ = DisplayWidth(dpy_, scr);
  screen_h_ = DisplayHeight(dpy_, scr);
  Visual* v = DefaultVisual(dpy_, scr);
  if (DefaultDepth(dpy_, scr) != 24 || v->red_mask != 0xFF0000 || v->blue_mask != 0xFF) {
    throw Failure("the screen is not 24-bit RGB");
  }
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(dpy_, &event_base, &error_base, &major, &minor)) {
    throw Failure("the X server has no XTEST");
  }
  wm_ = spawn({"openbox", "--sm-disable"}, environment(display_, {}), "/dev/null", nullptr);
  const Atom check = XInternAtom(dpy_, "_NET_SUPPORTING_WM_CHECK", False);
  const std::int64_t wm_deadline = now_ns() + 10'000'000'000;
  for (;;) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(dpy_, root_, check, 0, 1, False, XA_WINDOW, &type, &format, &items, &after,
                       &data);
    if (data != nullptr) XFree(data);
    if (items > 0) break;
    if (now_ns() > wm_deadline) throw Failure("openbox did not start within 10 s");
    sleep_us(10'000);
  }
  XSelectInput(dpy_, root_, SubstructureNotifyMask);
  wait_until_managing();
}

// openbox names itself before it takes on windows, and a map request that comes in between is
// lost: a window of ours, mapped again until it is reparented, shows that it is ready.
void Session::wait_until_managing() {
  const Window probe = XCreateSimpleWindow(dpy_, root_, 0, 0, 50, 50, 0, 0, 0);
  const std::int64_t deadline = now_ns() + 10'000'000'000;
  bool managed = false;
  while (!managed && now_ns() < deadline) {
    XUnmapWindow(dpy_, probe);
    XMapWindow(dpy_, probe);
    XFlush(dpy_);
    const std::int64_t retry = now_ns() + 200'000'000;
    while (!managed && now_ns() < retry) {
      while (!managed && XPending(dpy_) > 0) {
        XEvent ev;
        XNextEvent(dpy_, &ev);
        managed = ev.type == ReparentNotify && ev.xreparent.window == probe;
      }
      if (!managed) sleep_us(1000);
    }
  }
  XDestroyWindow(dpy_, probe);
  XSync(dpy_, False);
  if (!managed) throw Failure("openbox did not take on a window within 10 s");
}

SubjectResults measure_first_frames(Session& session, const Chart& chart, const Subject& subject,
                                    int runs) {
  SubjectResults r;
  if (!subject.missing.empty()) return r;
  try {
    locate(session, chart, subject, r);
    for (int i = 0; i < runs; ++i) first_frame_run(session, chart, subject, r);
  } catch (const Failure& e) {
    r.error = e.what();
    std::fprintf(stderr, "bench: %s\n", e.what());
  }
  return r;
}

Results measure(Session& session, const Chart& chart, const std::vector<Subject>& subjects,
                int runs, int clicks) {
  Results results;
  std::vector<const Subject*> ready;
  for (const Subject& s : subjects) {
    SubjectResults& r = results.subjects[s.key];
    if (!s.missing.empty()) continue;
    try {
      locate(session, chart, s, r);
      ready.push_back(&s);
    } catch (const Failure& e) {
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
      if (!r.error.empty()) continue;
      try {
        first_frame_run(session, chart, *s, r);
      } catch (const Failure& e) {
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
    const int share = clicks / kClickRounds + (round < clicks % kClickRounds ? 1 : 0);
    std::printf("bench: click round %d of %d, %d clicks each\r", round + 1, kClickRounds, share);
    std::fflush(stdout);
    for (const Subject* s : ready) {
      SubjectResults& r = results.subjects[s->key];
      if (!s->clicks || !r.error.empty() || share == 0) continue;
      try {
        measure_clicks(session, chart, *s, r, share);
      } catch (const Failure& e) {
        r.error = e.what();
        std::fprintf(stderr, "\nbench: %s\n", e.what());
      }
    }
  }
  std::printf("\n");
  return results;
}

std::map<std::string, Profile> profile(Session& session, const Chart& chart,
                                       const std::vector<Subject>& subjects, int runs,
                                       const std::string& out_dir) {
  std::map<std::string, Profile> out;
  const double mhz = tsc_mhz();
  for (const Subject& s : subjects) {
    if (!s.missing.empty()) continue;
    Profile& p = out[s.key];
    std::printf("bench: profiling %s\n", s.label.c_str());
    std::fflush(stdout);
    SubjectResults where;
    try {
      locate(session, chart, s, where);
      const std::string log = out_dir + "/profile-" + s.key + ".log";
      for (int i = 0; i < runs; ++i) {
        Run run(session, s, {{"LD_DEBUG", "statistics"}, {"TOLVENAR_BENCH_TRACE", "1"}}, log);
        const std::int64_t seen = run.wait_first_frame(chart, where.chart_x, where.chart_y);
        if (!p.stages.contains("first frame")) p.stage_order.push_back("first frame");
        p.stages["first frame"].values.push_back(ms_between(run.spawned_ns(), seen));
        count_mappings(run.pid(), p);
        const std::int64_t spawned = run.spawned_ns();
        run.finish();
        read_profile_log(log, spawned, p, mhz);
      }
    } catch (const Failure& e) {
      p.error = e.what();
      std::fprintf(stderr, "bench: %s\n", e.what());
    }
  }
  return out;
}

void end_wineserver(const std::string& prefix) {
  if (!on_path("wineserver")) return;
  pid_t pid =
      spawn({"wineserver", "-k"}, environment(-1, {{"WINEPREFIX", prefix}}), "/dev/null", nullptr);
  const std::int64_t deadline = now_ns() + 10'000'000'000;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (now_ns() > deadline) {
      end_process(pid);
      return;
    }
    sleep_us(10'000);
  }
  forget_pid(pid);
}

}  // namespace bench
