#include "decoders.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string>

namespace tolvenar {
namespace {

using Bytes = std::span<const std::uint8_t>;

// Larger pictures than this are refused before anything is allocated; the program's own are
// far smaller, and the cap keeps hostile headers from asking for gigabytes.
constexpr std::int64_t kMaxSide = 16384;
constexpr std::int64_t kMaxPixels = std::int64_t{1} << 26;

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kInfoHeaderSize = 40;
constexpr std::size_t kIconDirSize = 6;
constexpr std::size_t kIconEntrySize = 16;

std::uint16_t u16_at(Bytes b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
std::uint32_t u32_at(Bytes b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) |
         (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
std::int32_t i32_at(Bytes b, std::size_t at) { return static_cast<std::int32_t>(u32_at(b, at)); }

// The fields of a BITMAPINFOHEADER (and of the larger headers that begin with it).
struct InfoHeader {
  std::uint32_t size = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;  // as stored: negative means top-down
  std::uint16_t planes = 0;
  std::uint16_t bit_count = 0;
  std::uint32_t compression = 0;
  std::uint32_t image_size = 0;
  std::uint32_t colours_used = 0;
  std::uint32_t colours_important = 0;
};

// Where a bitmap's parts lie and how they are shaped, once its header has been checked.
struct Layout {
  int width = 0;
  int height = 0;
  bool bottom_up = true;
  std::uint16_t bit_count = 0;
  std::size_t palette_entries = 0;
  std::size_t row_bytes = 0;
};

std::size_t stride_for(std::int64_t width, unsigned bits) {
  return static_cast<std::size_t>((width * bits + 31) / 32 * 4);
}

std::optional<std::string> read_info_header(Bytes b, std::size_t at, const std::string& who,
                                            InfoHeader& h) {
  if (b.size() < at + 4 || b.size() - at - 4 < kInfoHeaderSize - 4) {
    return who + "info header at offset " + std::to_string(at) + " truncated (" +
           std::to_string(b.size()) + " bytes)";
  }
  h.size = u32_at(b, at);
  // 40 is the classic header; 52, 56, 108 and 124 extend it without changing its first fields.
  if (h.size != 40 && h.size != 52 && h.size != 56 && h.size != 108 && h.size != 124) {
    return who + "info header size " + std::to_string(h.size) + " not supported";
  }
  if (b.size() - at < h.size) {
    return who + "info header of " + std::to_string(h.size) + " bytes at offset " +
           std::to_string(at) + " truncated (" + std::to_string(b.size()) + " bytes)";
  }
  h.width = i32_at(b, at + 4);
  h.height = i32_at(b, at + 8);
  h.planes = u16_at(b, at + 12);
  h.bit_count = u16_at(b, at + 14);
  h.compression = u32_at(b, at + 16);
  h.image_size = u32_at(b, at + 20);
  h.colours_used = u32_at(b, at + 32);
  h.colours_important = u32_at(b, at + 36);
  return std::nullopt;
}

// Checks the header fields that do not depend on the container; `height` is the picture's own
// height (an icon's header stores twice that).
std::optional<std::string> check_layout(const InfoHeader& h, std::int64_t height,
                                        const std::string& who, Layout& out) {
  if (h.width <= 0 || h.width > kMaxSide) {
    return who + "width " + std::to_string(h.width) + " out of range 1.." +
           std::to_string(kMaxSide);
  }
  const std::int64_t rows = height < 0 ? -height : height;
  if (rows == 0 || rows > kMaxSide) {
    return who + "height " + std::to_string(height) + " out of range 1.." +
           std::to_string(kMaxSide);
  }
  if (h.width * rows > kMaxPixels) {
    return who + "picture of " + std::to_string(h.width) + " x " + std::to_string(rows) +
           " pixels too large";
  }
  if (h.planes != 1) return who + "planes " + std::to_string(h.planes) + " is not 1";
  const unsigned bits = h.bit_count;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) {
    return who + "bits per pixel " + std::to_string(bits) + " not supported";
  }
  if (h.compression != 0) {
    return who + "compression " + std::to_string(h.compression) + " not supported";
  }
  std::size_t palette = 0;
  if (bits <= 8) {
    const std::uint32_t full = 1U << bits;
    if (h.colours_used > full) {
      return who + "colours used " + std::to_string(h.colours_used) + " more than " +
             std::to_string(full) + " for " + std::to_string(bits) + " bits per pixel";
    }
    palette = h.colours_used == 0 ? full : h.colours_used;
  } else if (h.colours_used > 256) {
    // A true-colour file may carry an optional palette; it is skipped, but bounded.
    return who + "colours used " + std::to_string(h.colours_used) + " more than 256";
  } else {
    palette = h.colours_used;
  }
  if (h.colours_important > palette) {
    return who + "colours important " + std::to_string(h.colours_important) + " more than " +
           std::to_string(palette) + " palette entries";
  }
  out.width = static_cast<int>(h.width);
  out.height = static_cast<int>(rows);
  out.bottom_up = height > 0;
  out.bit_count = h.bit_count;
  out.palette_entries = palette;
  out.row_bytes = stride_for(h.width, bits);
  if (h.image_size != 0 && h.image_size < out.row_bytes * rows) {
    return who + "image data size " + std::to_string(h.image_size) + " smaller than the " +
           std::to_string(out.row_bytes * rows) + " bytes its rows need";
  }
  return std::nullopt;
}

// Expands the colour rows into `img`, alpha 255. The caller has checked that `pixels` holds
// height * row_bytes bytes and `palette` palette_entries * 4.
std::optional<std::string> expand_pixels(Bytes pixels, Bytes palette, const Layout& l,
                                         const std::string& who, RgbaImage& img) {
  img.width = l.width;
  img.height = l.height;
  img.rgba.assign(static_cast<std::size_t>(l.width) * static_cast<std::size_t>(l.height) * 4U, 0);
  const unsigned bits = l.bit_count;
  for (int y = 0; y < l.height; ++y) {
    const int stored = l.bottom_up ? l.height - 1 - y : y;
    const Bytes row = pixels.subspan(static_cast<std::size_t>(stored) * l.row_bytes, l.row_bytes);
    std::uint8_t* out =
        img.rgba.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(l.width) * 4U;
    for (int x = 0; x < l.width; ++x, out += 4) {
      const auto ux = static_cast<std::size_t>(x);
      if (bits >= 24) {
        const std::size_t at = ux * (bits / 8);
        out[0] = row[at + 2];
        out[1] = row[at + 1];
        out[2] = row[at];
        out[3] = 255;
        continue;
      }
      const std::size_t bit = ux * bits;
      const unsigned shift = 8 - bits - static_cast<unsigned>(bit % 8);
      const std::size_t index = (row[bit / 8] >> shift) & ((1U << bits) - 1U);
      if (index >= l.palette_entries) {
        return who + "pixel (" + std::to_string(x) + ", " + std::to_string(stored) +
               ") uses colour " + std::to_string(index) + " beyond the palette of " +
               std::to_string(l.palette_entries);
      }
      out[0] = palette[index * 4 + 2];
      out[1] = palette[index * 4 + 1];
      out[2] = palette[index * 4];
      out[3] = 255;
    }
  }
  return std::nullopt;
}

std::optional<std::string> decode_icon_entry(Bytes file, std::size_t entry_at,
                                             const std::string& who, RgbaImage& img) {
  const std::int64_t dir_width = file[entry_at] == 0 ? 256 : file[entry_at];
  const std::int64_t dir_height = file[entry_at + 1] == 0 ? 256 : file[entry_at + 1];
  const std::uint16_t planes = u16_at(file, entry_at + 4);
  const std::uint16_t bit_count = u16_at(file, entry_at + 6);
  const std::uint32_t size = u32_at(file, entry_at + 8);
  const std::uint32_t offset = u32_at(file, entry_at + 12);
  if (file[entry_at + 3] != 0) {
    return who + "reserved byte " + std::to_string(file[entry_at + 3]) + " is not 0";
  }
  if (planes > 1) return who + "planes " + std::to_string(planes) + " is not 0 or 1";
  if (bit_count > 32) return who + "bits per pixel " + std::to_string(bit_count) + " too large";
  if (offset > file.size() || size > file.size() - offset) {
    return who + "image data at offset " + std::to_string(offset) + " of " + std::to_string(size) +
           " bytes runs past end of file (" + std::to_string(file.size()) + " bytes)";
  }
  const Bytes data = file.subspan(offset, size);
  static constexpr std::array<std::uint8_t, 8> kPng = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (data.size() >= kPng.size() && std::equal(kPng.begin(), kPng.end(), data.begin())) {
    return who + "PNG-compressed image not supported";
  }
  InfoHeader h;
  if (auto e = read_info_header(data, 0, who, h)) return e;
  if (h.width != dir_width) {
    return who + "header width " + std::to_string(h.width) + " differs from directory width " +
           std::to_string(dir_width);
  }
  if (h.height != 2 * dir_height) {
    return who + "header height " + std::to_string(h.height) + " is not twice directory height " +
           std::to_string(dir_height);
  }
  Layout l;
  if (auto e = check_layout(h, dir_height, who, l)) return e;
  const std::size_t palette_bytes = l.palette_entries * 4;
  const std::size_t colour_bytes = l.row_bytes * static_cast<std::size_t>(l.height);
  const std::size_t mask_row = stride_for(l.width, 1);
  const std::size_t mask_bytes = mask_row * static_cast<std::size_t>(l.height);
  const std::size_t need = h.size + palette_bytes + colour_bytes + mask_bytes;
  if (need > data.size()) {
    return who + "palette, pixels and mask need " + std::to_string(need) + " bytes, entry has " +
           std::to_string(data.size());
  }
  const Bytes palette = data.subspan(h.size, palette_bytes);
  const Bytes colour = data.subspan(h.size + palette_bytes, colour_bytes);
  const Bytes mask = data.subspan(h.size + palette_bytes + colour_bytes, mask_bytes);
  if (auto e = expand_pixels(colour, palette, l, who, img)) return e;

  // A 32-bit image carries its own alpha, unless every alpha byte is 0 (then only the mask
  // counts, as older writers intended).
  bool own_alpha = false;
  if (l.bit_count == 32) {
    for (std::size_t i = 3; i < colour.size(); i += 4) own_alpha = own_alpha || colour[i] != 0;
  }
  for (int y = 0; y < l.height; ++y) {
    const auto stored = static_cast<std::size_t>(l.height - 1 - y);  // masks are bottom-up
    for (int x = 0; x < l.width; ++x) {
      const auto ux = static_cast<std::size_t>(x);
      std::uint8_t& alpha =
          img.rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(l.width) + ux) * 4U +
                   3U];
      if (own_alpha) {
        alpha = colour[stored * l.row_bytes + ux * 4 + 3];
      }
      if ((mask[stored * mask_row + ux / 8] >> (7 - ux % 8)) & 1U) alpha = 0;
    }
  }
  return std::nullopt;
}

}  // namespace

DecodeResult<RgbaImage> decode_bmp(Bytes file) {
  using Result = DecodeResult<RgbaImage>;
  const std::string who = "bmp: ";
  if (file.size() < kFileHeaderSize) {
    return Result::failure(who + "file header truncated (" + std::to_string(file.size()) +
                           " of 14 bytes)");
  }
  if (file[0] != 'B' || file[1] != 'M') return Result::failure(who + "signature is not \"BM\"");
  const std::uint32_t file_size = u32_at(file, 2);
  if (file_size > file.size()) {
    return Result::failure(who + "file size field " + std::to_string(file_size) + " but file has " +
                           std::to_string(file.size()) + " bytes");
  }
  if (u16_at(file, 6) != 0 || u16_at(file, 8) != 0) {
    return Result::failure(who + "reserved fields at offset 6 are not 0");
  }
  const std::uint32_t offset = u32_at(file, 10);
  InfoHeader h;
  if (auto e = read_info_header(file, kFileHeaderSize, who, h)) return Result::failure(*e);
  Layout l;
  if (auto e = check_layout(h, h.height, who, l)) return Result::failure(*e);
  const std::size_t palette_at = kFileHeaderSize + h.size;
  const std::size_t palette_end = palette_at + l.palette_entries * 4;
  if (offset > file.size()) {
    return Result::failure(who + "pixel data offset " + std::to_string(offset) +
                           " past end of file (" + std::to_string(file.size()) + " bytes)");
  }
  if (palette_end > offset) {
    return Result::failure(who + "palette of " + std::to_string(l.palette_entries) +
                           " entries at offset " + std::to_string(palette_at) +
                           " overlaps pixel data offset " + std::to_string(offset));
  }
  const std::size_t pixel_bytes = l.row_bytes * static_cast<std::size_t>(l.height);
  if (pixel_bytes > file.size() - offset) {
    return Result::failure(who + "pixel data of " + std::to_string(pixel_bytes) +
                           " bytes at offset " + std::to_string(offset) +
                           " runs past end of file (" + std::to_string(file.size()) + " bytes)");
  }
  RgbaImage img;
  if (auto e = expand_pixels(file.subspan(offset, pixel_bytes),
                             file.subspan(palette_at, l.palette_entries * 4), l, who, img)) {
    return Result::failure(*e);
  }
  return img;
}

DecodeResult<std::vector<RgbaImage>> decode_ico(Bytes file) {
  using Result = DecodeResult<std::vector<RgbaImage>>;
  if (file.size() < kIconDirSize) {
    return Result::failure("icon: directory header truncated (" + std::to_string(file.size()) +
                           " of 6 bytes)");
  }
  if (u16_at(file, 0) != 0) return Result::failure("icon: reserved field at offset 0 is not 0");
  if (u16_at(file, 2) != 1) {
    return Result::failure("icon: type " + std::to_string(u16_at(file, 2)) + " is not 1 (icon)");
  }
  const std::size_t count = u16_at(file, 4);
  if (count == 0) return Result::failure("icon: image count is 0");
  if (kIconDirSize + count * kIconEntrySize > file.size()) {
    return Result::failure("icon: directory of " + std::to_string(count) +
                           " entries runs past end of file (" + std::to_string(file.size()) +
                           " bytes)");
  }
  // Every image needs bytes of its own: entries sharing data would let a small file ask for
  // many decoded pictures.
  const std::size_t directory_end = kIconDirSize + count * kIconEntrySize;
  struct Span {
    std::uint64_t begin, end;
    std::size_t entry;
  };
  std::vector<Span> spans;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = kIconDirSize + i * kIconEntrySize;
    const std::uint64_t begin = u32_at(file, at + 12);
    if (begin < directory_end) {
      return Result::failure("icon entry " + std::to_string(i + 1) + ": image data at offset " +
                             std::to_string(begin) + " lies inside the directory");
    }
    spans.push_back({begin, begin + u32_at(file, at + 8), i});
  }
  std::sort(spans.begin(), spans.end(),
            [](const Span& a, const Span& b) { return a.begin < b.begin; });
  for (std::size_t k = 1; k < spans.size(); ++k) {
    if (spans[k].begin < spans[k - 1].end) {
      const std::size_t a = std::min(spans[k].entry, spans[k - 1].entry);
      const std::size_t b = std::max(spans[k].entry, spans[k - 1].entry);
      return Result::failure("icon entry " + std::to_string(b + 1) +
                             ": image data overlaps entry " + std::to_string(a + 1));
    }
  }
  std::vector<RgbaImage> images(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string who = "icon entry " + std::to_string(i + 1) + ": ";
    if (auto e = decode_icon_entry(file, kIconDirSize + i * kIconEntrySize, who, images[i])) {
      return Result::failure(*e);
    }
  }
  return images;
}

}  // namespace tolvenar
