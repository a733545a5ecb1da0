// libFuzzer entry for the icon decoder: any byte string must come back as images or a
// reason, never as a crash, a leak or undefined behaviour.
#include "decoders.h"
#include "well_formed.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto result = tolvenar::decode_ico(std::span<const std::uint8_t>(data, size));
  if (result.ok()) {
    const auto& images = result.value();
    if (images.empty() ||
        !std::all_of(images.begin(), images.end(), tolvenar::fuzzing::well_formed)) {
      std::abort();
    }
  } else if (result.error().empty()) {
    std::abort();
  }
  return 0;
}
