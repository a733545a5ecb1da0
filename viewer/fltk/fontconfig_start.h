// Fontconfig's own start, its configuration files and font caches read and parsed, is most of
// what an antialiased first frame costs (some 10 ms), and needs neither the display nor FLTK.
// Begun on a thread of its own as the program starts, it runs beside the display's opening,
// the decoding and the window manager's answers, and is over when the captions' font opens.
//
// Where a font folder is new since the system's font cache was last brought up to date,
// fontconfig writes its cache for it as part of that start, as it does for every program that
// uses fonts: the cache is the system's and fontconfig's, not the program's. So the thread is
// left out of the program's confinement, which only ever holds for the thread that sets it up
// and the threads that one starts afterwards; it does nothing else and ends with the start.
#pragma once

#include <thread>

namespace tolvenar::fltk {

class FontconfigStart {
 public:
  FontconfigStart();
  FontconfigStart(const FontconfigStart&) = delete;
  FontconfigStart& operator=(const FontconfigStart&) = delete;
  ~FontconfigStart();

  // Until this returns, nothing else in the program may call fontconfig (nor Xft, nor FLTK's
  // font functions, which call it): its start is then done, and later calls find it done.
  void wait();

 private:
  std::thread thread_;
};

}  // namespace tolvenar::fltk
