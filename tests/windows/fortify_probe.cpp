// Copies as many bytes as it has arguments into a buffer of fixed size: a length the compiler
// cannot know, so that, built with the program's flags, fortification must check it at run
// time. The hardening check counts its checked calls when the program has none left to count.
#include <cstddef>
#include <cstring>

int main(int argc, char** argv) {
  char buffer[4];
  std::memcpy(buffer, argv[0], static_cast<std::size_t>(argc));
  return buffer[0];
}
