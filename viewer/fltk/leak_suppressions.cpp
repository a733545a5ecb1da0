// Sanitizer builds only: fontconfig and Xft keep their caches and parsed configuration for
// the life of the process and never free them; FLTK gives them no call to do so either.
// Leaks of ours stay reported.
extern "C" const char* __lsan_default_suppressions();

extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libXft.so\n";
}
