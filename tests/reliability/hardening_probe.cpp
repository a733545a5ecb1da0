// Built with the program's flags, for the hardening check, which needs code the program has
// none of: a stack frame whose size is only known at run time, which stack clash protection
// must grow page by page, and a copy into a buffer whose size is only known at run time,
// which only the third fortification level checks.
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

// Not inlined, so that its frame stays its own.
[[gnu::noinline]] int last_of_a_frame_of(std::size_t pages) {
  const std::size_t size = pages * 4096;
  auto* frame = static_cast<volatile char*>(__builtin_alloca(size));
  for (std::size_t i = 0; i < size; ++i) {
    frame[i] = static_cast<char>(i);
  }
  return frame[size - 1];
}

}  // namespace

int main(int argc, char** argv) {
  const auto size = static_cast<std::size_t>(argc);
  auto* buffer = static_cast<char*>(std::malloc(size));
  if (buffer == nullptr) {
    return 1;
  }
  std::memcpy(buffer, argv[0], std::strlen(argv[0]));
  const int result = buffer[0] + last_of_a_frame_of(size);
  std::free(buffer);
  return result;
}
