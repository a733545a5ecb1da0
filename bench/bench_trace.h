// Start-up stage marks for the bench's programs and the bench's own build of the viewer
// (bench/stage_marks.cpp): with TOLVENAR_BENCH_TRACE set, each mark prints its
// CLOCK_MONOTONIC time to stderr, so the harness can line them up with the moment it spawned
// the process (a stage counts the first time it is reached). Without it a mark costs one
// branch.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace bench {

inline bool trace_enabled() {
  static const bool enabled = std::getenv("TOLVENAR_BENCH_TRACE") != nullptr;
  return enabled;
}

inline void mark(const char* stage) {
  if (!trace_enabled()) return;
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  std::fprintf(stderr, "stage %s %lld\n", stage,
               static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec);
}

}  // namespace bench
