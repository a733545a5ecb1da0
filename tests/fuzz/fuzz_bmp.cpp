// libFuzzer entry for the BMP decoder: any byte string must come back as a picture or a
// reason, never as a crash, a leak or undefined behaviour.
#include "decoders.h"
#include "well_formed.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto result = tolvenar::decode_bmp(std::span<const std::uint8_t>(data, size));
  if (result.ok() ? !tolvenar::fuzzing::well_formed(result.value()) : result.error().empty()) {
    std::abort();
  }
  return 0;
}
