#include "fontconfig_start.h"

#include "bench_trace.h"
#include "confinement.h"

#include <fontconfig/fontconfig.h>

namespace tolvenar::fltk {

FontconfigStart::FontconfigStart()
    : thread_([] {
        // The sandbox holds for each thread on its own, and this one starts before the
        // program confines itself: it only reads fonts and caches, and has no more right to
        // change a file than the rest of the program.
        forbid_file_changes();
        FcInit();
        bench::mark("fontconfig");
      }) {}

FontconfigStart::~FontconfigStart() { wait(); }

void FontconfigStart::wait() {
  if (thread_.joinable()) {
    thread_.join();
  }
}

}  // namespace tolvenar::fltk
