// The viewer's start-up stage marks, in the benchmark's build of it: each prints as the
// benchmark's own programs do.
#include "runtime/stage_marks.h"

#include "bench_trace.h"

namespace tolvenar {

void mark_stage(const char* stage) { bench::mark(stage); }

}  // namespace tolvenar
