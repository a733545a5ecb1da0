// Sanitizer builds only: the screen reader's library, in the test process, keeps a few
// strings of the bus for the life of the process. The program's own leaks are checked in the
// program.
extern "C" const char* __lsan_default_suppressions();

extern "C" const char* __lsan_default_suppressions() {
  return "leak:libatspi.so\n"
         "leak:libglib-2.0.so\n";
}
