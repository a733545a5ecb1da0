// Marks of the start's stages, which the benchmark lines up with the moment it spawned the
// program. Only the benchmark's own build of the program has them (TOLVENAR_BENCH_MARKS,
// whose mark_stage the benchmark supplies); in the program a user runs a mark is nothing,
// and no benchmark hook is compiled in.
#pragma once

namespace tolvenar {

#ifdef TOLVENAR_BENCH_MARKS
void mark_stage(const char* stage);
#else
inline void mark_stage(const char* /*stage*/) {}
#endif

}  // namespace tolvenar
