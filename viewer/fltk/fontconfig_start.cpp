#include "fontconfig_start.h"

#include "runtime/stage_marks.h"

#include <fontconfig/fontconfig.h>

#include <new>
#include <system_error>

namespace tolvenar::fltk {

namespace {

void start_fontconfig() {
  FcInit();
  mark_stage("fontconfig");
}

}  // namespace

FontconfigStart::FontconfigStart() {
  // The thread only saves time: where none can be made (a process limit, too little memory
  // for its stack), the same start runs here, before the program goes on.
  try {
    thread_ = std::thread(start_fontconfig);
  } catch (const std::system_error&) {
    start_fontconfig();
  } catch (const std::bad_alloc&) {
    start_fontconfig();
  }
}

FontconfigStart::~FontconfigStart() { wait(); }

void FontconfigStart::wait() {
  if (thread_.joinable()) {
    thread_.join();
  }
}

}  // namespace tolvenar::fltk
