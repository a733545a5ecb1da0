// Replays the fuzzers' seed corpus through the decoders in every build, so the sanitizer
// preset sees the same inputs the fuzzers start from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "decoders.h"
#include "well_formed.h"

namespace tolvenar {
namespace {

namespace fs = std::filesystem;
using Bytes = std::span<const std::uint8_t>;

// What a decoder made of some bytes: accepted (and well formed) or refused with a reason.
struct Outcome {
  bool accepted = false;
  std::string reason;
};

Outcome as_bmp(Bytes bytes) {
  const auto result = decode_bmp(bytes);
  if (!result.ok()) return {false, result.error()};
  return {fuzzing::well_formed(result.value()), "ill-formed picture"};
}

Outcome as_ico(Bytes bytes) {
  const auto result = decode_ico(bytes);
  if (!result.ok()) return {false, result.error()};
  const auto& images = result.value();
  return {!images.empty() && std::all_of(images.begin(), images.end(), fuzzing::well_formed),
          "ill-formed images"};
}

struct Format {
  const char* folder;
  Outcome (*decode)(Bytes);
  Outcome (*other_decoder)(Bytes);
};
constexpr Format kFormats[] = {{"bmp", as_bmp, as_ico}, {"ico", as_ico, as_bmp}};

std::vector<std::uint8_t> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<fs::path> seeds(const Format& format) {
  std::vector<fs::path> paths;
  for (const auto& entry : fs::directory_iterator(fs::path(TOLVENAR_CORPUS_DIR) / format.folder)) {
    paths.push_back(entry.path());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

// Every seed is a valid file of its own format, so the fuzzers start from inputs that reach
// the pixel loops, and the other decoder refuses it with a reason.
TEST(FuzzCorpus, SeedsDecodeAndTheOtherDecoderRefusesThem) {
  for (const Format& format : kFormats) {
    const auto paths = seeds(format);
    EXPECT_GE(paths.size(), 2U) << format.folder;
    for (const auto& path : paths) {
      SCOPED_TRACE(path.string());
      const auto bytes = read_file(path);
      ASSERT_FALSE(bytes.empty());
      const Outcome own = format.decode(bytes);
      EXPECT_TRUE(own.accepted) << own.reason;
      const Outcome other = format.other_decoder(bytes);
      EXPECT_FALSE(other.accepted);
      EXPECT_FALSE(other.reason.empty());
    }
  }
}

// Every prefix of a seed is a truncated file: each one must be refused, never read past.
TEST(FuzzCorpus, EveryTruncationOfTheSmallSeedsIsRefused) {
  for (const Format& format : kFormats) {
    for (const auto& path : seeds(format)) {
      const auto bytes = read_file(path);
      if (bytes.size() > 4096) continue;  // the real files take too long byte by byte
      SCOPED_TRACE(path.string());
      for (std::size_t length = 0; length < bytes.size(); ++length) {
        // A copy of its own, so that a read past its end is one the sanitizers see.
        const std::vector<std::uint8_t> prefix(bytes.begin(),
                                               bytes.begin() + static_cast<std::ptrdiff_t>(length));
        const Outcome outcome = format.decode(prefix);
        EXPECT_FALSE(outcome.accepted) << "accepted the first " << length << " bytes";
        EXPECT_FALSE(outcome.reason.empty());
      }
    }
  }
}

}  // namespace
}  // namespace tolvenar
