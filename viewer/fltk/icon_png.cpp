// Build step for the Linux install: writes each image of the program icon as an
// uncompressed RGBA PNG, <folder>/<size>x<size>/apps/tolvenar.png, for the hicolor theme.
#include "builtin.h"
#include "decoders.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Works bit by bit without a table. Starting at `from` lets the caller leave out bytes already in
// the buffer that the checksum must not cover.
std::uint32_t crc32(const Bytes& data, std::size_t from) {
  std::uint32_t crc = 0xFFFFFFFFU;
  for (std::size_t i = from; i < data.size(); ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) {
      // The subtraction gives all ones when the low bit is set and zero otherwise, so the
      // polynomial is mixed in only for a set bit, without a branch.
      crc = (crc >> 1U) ^ (0xEDB88320U & (0U - (crc & 1U)));
    }
  }
  return ~crc;
}

// Most significant byte first, as PNG and the zlib trailer want it: 258 goes out as 0, 0, 1, 2.
void put32(Bytes& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    out.push_back(static_cast<std::uint8_t>(value >> static_cast<unsigned>(shift)));
  }
}

// The length counts the body alone, while the CRC covers type and body, so `crc_from` is taken
// after the length is written. The fifth character of `type` is the terminating zero and stays
// out.
void chunk(Bytes& png, const char (&type)[5], const Bytes& body) {
  put32(png, static_cast<std::uint32_t>(body.size()));
  const std::size_t crc_from = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), body.begin(), body.end());
  put32(png, crc32(png, crc_from));
}

// A zlib stream of stored deflate blocks: no compression, which icons this small can afford.
Bytes zlib_stored(const Bytes& raw) {
  Bytes out{0x78, 0x01};
  constexpr std::size_t kMaxBlock = 65535;
  std::size_t at = 0;
  // The body runs at least once, so empty input still yields one final block. 70000 bytes make a
  // block of 65535 with flag 0, then one of 4465 with flag 1.
  do {
    const std::size_t length = std::min(kMaxBlock, raw.size() - at);
    out.push_back(at + length == raw.size() ? 1 : 0);  // final block flag, type "stored"
    out.push_back(static_cast<std::uint8_t>(length & 0xFFU));
    out.push_back(static_cast<std::uint8_t>(length >> 8U));
    // The length's complement follows it, both low byte first, unlike `put32`.
    out.push_back(static_cast<std::uint8_t>(~length & 0xFFU));
    out.push_back(static_cast<std::uint8_t>((~length >> 8U) & 0xFFU));
    out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
               raw.begin() + static_cast<std::ptrdiff_t>(at + length));
    at += length;
  } while (at < raw.size());
  std::uint32_t a = 1;
  std::uint32_t b = 0;
  // Adler-32 of the uncompressed bytes. Reducing at each step keeps both sums below 65521, so each
  // fits its half of the 32-bit trailer.
  for (const std::uint8_t byte : raw) {
    a = (a + byte) % 65521U;
    b = (b + a) % 65521U;
  }
  put32(out, (b << 16U) | a);
  return out;
}

Bytes png_of(const tolvenar::RgbaImage& image) {
  Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes header;
  put32(header, static_cast<std::uint32_t>(image.width));
  put32(header, static_cast<std::uint32_t>(image.height));
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter, no interlace
  chunk(png, "IHDR", header);
  Bytes raw;
  // A 48 by 48 icon has rows of 192 bytes, 193 with the filter byte, so 9264 bytes go into the
  // stream.
  const auto row_bytes = static_cast<std::size_t>(image.width) * 4U;
  for (int y = 0; y < image.height; ++y) {
    raw.push_back(0);  // filter "none"
    raw.insert(raw.end(), image.pixel(0, y), image.pixel(0, y) + row_bytes);
  }
  chunk(png, "IDAT", zlib_stored(raw));
  chunk(png, "IEND", {});
  return png;
}

// Stops at the first failure with status 1, leaving the icons already written in place. Images of
// equal size share a path, so the later one replaces the earlier.
int write_icons(const char* output_folder) {
  const tolvenar::DecodeResult<std::vector<tolvenar::RgbaImage>> icons =
      tolvenar::decode_ico(tolvenar::builtin::program_icon_ico());
  if (!icons) {
    std::fprintf(stderr, "icon_png: %s\n", icons.error().c_str());
    return 1;
  }
  for (const tolvenar::RgbaImage& icon : icons.value()) {
    const std::string size = std::to_string(icon.width) + "x" + std::to_string(icon.height);
    const std::filesystem::path folder = std::filesystem::path(output_folder) / size / "apps";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
      std::fprintf(stderr, "icon_png: cannot make %s: %s\n", folder.c_str(),
                   error.message().c_str());
      return 1;
    }
    const Bytes png = png_of(icon);
    std::ofstream out(folder / "tolvenar.png", std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    // A failed open also leaves the stream in a failed state, so it ends up here too.
    if (!out) {
      std::fprintf(stderr, "icon_png: cannot write %s\n", (folder / "tolvenar.png").c_str());
      return 1;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
    return 2;
  }
  try {
    return write_icons(argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "icon_png: %s\n", e.what());
    return 1;
  }
}
