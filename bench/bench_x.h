// The benchmark's measurements on the X harness's display: the programs it starts, and the
// probes that tell when the chart's pixels are on the screen.
#pragma once

#include "bench_report.h"
#include "image.h"
#include "x_session.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bench {

using tolvenar::RgbaImage;
using tolvenar::testing::XSession;

bool is_executable(const std::string& path, bool need_exec_bit = true);
bool on_path(const std::string& program);

// The harness's display at its defaults (96 dpi, openbox), and where a window that never
// showed the chart is saved for a person to look at.
struct Session {
  explicit Session(std::string out) : out_dir(std::move(out)) {}
  XSession x;
  std::string out_dir;
};

Results measure(Session& session, const RgbaImage& chart, const std::vector<Subject>& subjects,
                int runs, int clicks);
SubjectResults measure_first_frames(Session& session, const RgbaImage& chart,
                                    const Subject& subject, int runs);
std::map<std::string, Profile> profile(Session& session, const RgbaImage& chart,
                                       const std::vector<Subject>& subjects, int runs);

}  // namespace bench
