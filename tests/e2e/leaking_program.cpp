// Sanitizer builds only: a process that ends with one block it never freed, made where its
// own suppression covers it ("suppressed") or where none does ("reported"), for the
// harness's test that a child's list of used suppressions is no word of the child's, while
// a leak of its own still fails it.
#include <cstring>
#include <memory>

extern "C" const char* __lsan_default_suppressions();

extern "C" const char* __lsan_default_suppressions() { return "leak:leak_under_suppression\n"; }

namespace {

// The block's only pointer lives here until it is dropped, so that nothing reaches it at exit.
void* volatile held = nullptr;

__attribute__((noinline)) void leak_under_suppression() {
  held = new char[64];
  held = nullptr;
}

__attribute__((noinline)) void leak_of_its_own() {
  held = new char[64];
  held = nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    return 2;
  }
  if (std::strcmp(argv[1], "suppressed") == 0) {
    leak_under_suppression();
  } else if (std::strcmp(argv[1], "reported") == 0) {
    leak_of_its_own();
  } else {
    return 2;
  }
  return 0;
}
