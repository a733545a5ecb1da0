/*
 * Lays out 8-bit indexed images as the bytes of a BMP or an icon file and stores finished bytes on
 * disk. Both formats share one routine that appends the image header, palette and colour rows to a
 * caller's buffer. The BMP path puts its file header in front of that, while the icon path builds
 * each image in a buffer of its own first, since the directory ahead of them needs their sizes.
 * Images are checked before their bytes are laid out, and failures surface as std::runtime_error.
 */
#include "dib_writer.h"

#include <cstdio>
#include <stdexcept>

namespace tolvenar::tools {
namespace {

// Low byte first, and bits above the sixteenth are dropped: 0x1234 becomes 34 12.
void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  put16(out, v & 0xFFFFU);
  put16(out, v >> 16);
}

// Rows are rounded up to whole 32-bit units. A width of 5 at 8 bits gives (40 + 31) / 32 * 4 = 8
// bytes.
std::uint32_t row_bytes(int width, int bits) {
  return static_cast<std::uint32_t>((width * bits + 31) / 32 * 4);
}

// Must run before put_dib, which takes `width` indices per row without looking at the vector's
// size. The sign test comes first, so the casts see positive numbers.
void check(const IndexedImage& image) {
  if (image.width <= 0 || image.height <= 0 ||
      image.index.size() !=
          static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height)) {
    throw std::runtime_error("image of " + std::to_string(image.width) + " x " +
                             std::to_string(image.height) + " has " +
                             std::to_string(image.index.size()) + " pixels");
  }
}

// The 40-byte header, palette and bottom-up 8-bit rows; `stored_height` is what the header
// says (an icon's counts its mask rows too), `extra` the bytes that follow the colour rows.
void put_dib(std::vector<std::uint8_t>& out, const IndexedImage& image, const Palette& palette,
             int stored_height, std::uint32_t extra) {
  const std::uint32_t stride = row_bytes(image.width, 8);
  put32(out, 40);
  put32(out, static_cast<std::uint32_t>(image.width));
  put32(out, static_cast<std::uint32_t>(stored_height));
  put16(out, 1);  // planes
  put16(out, 8);  // bits per pixel
  put32(out, 0);  // uncompressed
  // For a 16 x 16 icon image this is 16 * 16 colour bytes plus 4 * 16 mask bytes, 320 in all.
  put32(out, stride * static_cast<std::uint32_t>(image.height) + extra);
  put32(out, 0);  // resolution
  put32(out, 0);
  put32(out, 0);  // colours used: the full palette
  put32(out, 0);  // colours important: all
  for (const Rgb& c : palette) {
    out.push_back(c.b);
    out.push_back(c.g);
    out.push_back(c.r);
    out.push_back(0);
  }
  for (int y = image.height - 1; y >= 0; --y) {
    // Widened before the multiplication, so a large image does not overflow int.
    const auto row = image.index.begin() + static_cast<std::ptrdiff_t>(y) * image.width;
    out.insert(out.end(), row, row + image.width);
    // Zeros fill the row up to the stride: three bytes for a width of 5, none for 644.
    out.resize(out.size() + stride - static_cast<std::uint32_t>(image.width), 0);
  }
}

}  // namespace

std::vector<std::uint8_t> bmp_file(const IndexedImage& image, const Palette& palette) {
  check(image);
  // File header, image header and 256 four-byte palette entries: the pixels start at byte 1078.
  const std::uint32_t offset = 14 + 40 + 256 * 4;
  const std::uint32_t size =
      offset + row_bytes(image.width, 8) * static_cast<std::uint32_t>(image.height);
  std::vector<std::uint8_t> out;
  out.reserve(size);
  out.push_back('B');
  out.push_back('M');
  put32(out, size);
  put32(out, 0);  // reserved
  put32(out, offset);
  put_dib(out, image, palette, image.height, 0);
  return out;
}

std::vector<std::uint8_t> ico_file(const std::vector<IndexedImage>& images,
                                   const Palette& palette) {
  std::vector<std::vector<std::uint8_t>> entries;
  for (const IndexedImage& image : images) {
    check(image);
    // The directory has one byte each for width and height, and the mask loop below reads one
    // transparency flag per pixel.
    if (image.width > 255 || image.height > 255 || image.transparent.size() != image.index.size()) {
      throw std::runtime_error("icon image of " + std::to_string(image.width) + " x " +
                               std::to_string(image.height) + " cannot be stored");
    }
    const std::uint32_t mask_stride = row_bytes(image.width, 1);
    std::vector<std::uint8_t> e;
    put_dib(e, image, palette, image.height * 2,
            mask_stride * static_cast<std::uint32_t>(image.height));
    // The mask rows in place, bottom row first like the colour rows: a set bit is transparent.
    for (int y = image.height - 1; y >= 0; --y) {
      const std::size_t row = e.size();
      e.resize(row + mask_stride, 0);
      for (int x = 0; x < image.width; ++x) {
        if (image.transparent[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                              static_cast<std::size_t>(x)]) {
          // The leftmost pixel is the top bit of its byte: x = 10 sets 0x20 in byte 1.
          e[row + static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80U >> (x % 8));
        }
      }
    }
    entries.push_back(std::move(e));
  }
  std::vector<std::uint8_t> out;
  put16(out, 0);  // reserved
  put16(out, 1);  // icon
  put16(out, static_cast<std::uint32_t>(images.size()));
  // The first image follows the 6-byte header and one 16-byte directory entry per image; with
  // three images that is byte 54.
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    out.push_back(static_cast<std::uint8_t>(images[i].width));
    out.push_back(static_cast<std::uint8_t>(images[i].height));
    out.push_back(0);  // colour count: 0 for a full 256-entry palette
    out.push_back(0);  // reserved
    put16(out, 0);     // planes and bit count are left to the image header
    put16(out, 0);
    put32(out, static_cast<std::uint32_t>(entries[i].size()));
    put32(out, offset);
    offset += static_cast<std::uint32_t>(entries[i].size());
  }
  // Same order as the directory, or the offsets written there would point at the wrong images.
  for (const auto& e : entries) out.insert(out.end(), e.begin(), e.end());
  return out;
}

void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  const std::string temp = path + ".tmp";
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (f == nullptr) throw std::runtime_error("cannot write " + temp);
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose stands first so that the file is closed even after a short write. It also flushes
  // buffered bytes, so its failure counts as a failed write.
  if (std::fclose(f) != 0 || !written) {
    std::remove(temp.c_str());
    throw std::runtime_error("cannot write " + temp);
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    throw std::runtime_error("cannot replace " + path);
  }
}

}  // namespace tolvenar::tools
