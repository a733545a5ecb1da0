// The harness's X side: its own Xvfb and openbox, the programs it spawns, and the probes that
// tell when the chart's pixels are on the screen.
#pragma once

#include "bench_report.h"
#include "image.h"

#include <X11/Xlib.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bench {

// The chart as 0xRRGGBB values, to compare with what the screen shows.
struct Chart {
  explicit Chart(const tolvenar::RgbaImage& image);
  int width;
  int height;
  std::vector<std::uint32_t> rgb;
  std::uint32_t at(int x, int y) const {
    return rgb[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
               static_cast<std::size_t>(x)];
  }
};

bool is_executable(const std::string& path, bool need_exec_bit = true);
bool on_path(const std::string& program);

// A started process; its destructor ends it by pid if it is still running.
class Child {
 public:
  Child(const std::vector<std::string>& argv, int display,
        const std::vector<std::pair<std::string, std::string>>& env,
        const std::string& stderr_path = "/dev/null");
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child();
  pid_t pid() const { return pid_; }
  std::int64_t spawned_ns() const { return spawned_ns_; }
  // The exit status if it has ended, reaping it.
  std::optional<int> exited();
  void stop();

 private:
  pid_t pid_ = -1;
  std::int64_t spawned_ns_ = 0;
  bool reaped_ = false;
};

// Xvfb at 96 dpi on a display it picks itself, with openbox, and the harness's connection.
class Session {
 public:
  explicit Session(std::string out_dir);
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session();
  int display_number() const { return display_; }
  Display* dpy() const { return dpy_; }
  Window root() const { return root_; }
  int screen_width() const { return screen_w_; }
  int screen_height() const { return screen_h_; }
  const std::string& out_dir() const { return out_dir_; }

 private:
  void start();
  void shut_down();
  void wait_until_managing();
  std::string out_dir_;
  int display_ = -1;
  pid_t xvfb_ = -1;
  pid_t wm_ = -1;
  Display* dpy_ = nullptr;
  Window root_ = 0;
  int screen_w_ = 0;
  int screen_h_ = 0;
};

Results measure(Session& session, const Chart& chart, const std::vector<Subject>& subjects,
                int runs, int clicks);
SubjectResults measure_first_frames(Session& session, const Chart& chart, const Subject& subject,
                                    int runs);
std::map<std::string, Profile> profile(Session& session, const Chart& chart,
                                       const std::vector<Subject>& subjects, int runs,
                                       const std::string& out_dir);
void end_wineserver(const std::string& prefix);
std::int64_t now_ns();

}  // namespace bench
