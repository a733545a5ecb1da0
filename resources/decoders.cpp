/*
 * Turns BMP and ICO bytes already in memory into top-down RGBA pictures, or into a refusal that
 * names the subject and the field. Both formats pass through read_info_header, check_layout and
 * expand_pixels; icons add a directory check before that chain and a mask pass after it. The byte
 * readers and expand_pixels test no bounds themselves, so the size checks have to run before them.
 * Parts of the input are handed on as spans into the caller's bytes, which must outlive the call,
 * and nothing is kept between calls.
 */
#include "decoders.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <utility>

namespace tolvenar {
namespace {

using Bytes = std::span<const std::uint8_t>;

// Larger pictures than this are refused before anything is allocated; the program's own are
// far smaller, and the cap keeps hostile headers from asking for gigabytes.
constexpr std::int64_t kMaxSide = 16384;
// 2^26 is 67108864 pixels, at most 256 MiB of RGBA. 8192 x 8192 just passes, while 16384 x 16384
// is refused although each side is within kMaxSide.
constexpr std::int64_t kMaxPixels = std::int64_t{1} << 26;

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kInfoHeaderSize = 40;
constexpr std::size_t kIconDirSize = 6;
constexpr std::size_t kIconEntrySize = 16;

// Little-endian, so the bytes 34 12 (hex) give 0x1234. There is no bounds check: the caller must
// have shown that at + 1 lies inside the span.
std::uint16_t u16_at(Bytes bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}
// Each byte is widened to unsigned before its shift; as a plain int, a top byte of 0x80 or more
// would be shifted into the sign bit.
std::uint32_t u32_at(Bytes bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | (static_cast<std::uint32_t>(bytes[at + 1]) << 8) |
         (static_cast<std::uint32_t>(bytes[at + 2]) << 16) |
         (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}
std::int32_t i32_at(Bytes bytes, std::size_t at) {
  return static_cast<std::int32_t>(u32_at(bytes, at));
}

// Every reason begins with what it is about: "bmp: ", "icon: " or "icon entry 2: ".
class Refusal {
 public:
  explicit Refusal(std::string subject) : subject_(std::move(subject)) {}
  // The answer is a Failure rather than a particular Result, so one Refusal can serve functions
  // with different result types.
  Failure operator()(const std::string& reason) const { return {subject_ + reason}; }

 private:
  std::string subject_;
};

// The fields of a BITMAPINFOHEADER (and of the larger headers that begin with it).
struct InfoHeader {
  std::uint32_t size = 0;
  // Sides are kept in 64 bits so that negating a height of -2^31, or multiplying the two sides,
  // cannot overflow.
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
  // Includes the padding at the end of each row, so it is the distance from one stored row to the
  // next.
  std::size_t row_bytes = 0;
};

// Rows are padded to whole 4-byte units. Five pixels at 24 bits are 120 bits: (120 + 31) / 32 is 4
// units, so 16 bytes. The division has to come before the multiplication by 4, since it does the
// rounding up.
std::size_t stride_for(std::int64_t width, unsigned bits) {
  return static_cast<std::size_t>((width * bits + 31) / 32 * 4);
}

Result<InfoHeader> read_info_header(Bytes bytes, std::size_t at, const Refusal& refuse) {
  // The first test keeps the subtraction in the second from wrapping below zero. Together they
  // demand 40 bytes from `at`, which covers each field read below, the last ending at offset 39.
  if (bytes.size() < at + 4 || bytes.size() - at - 4 < kInfoHeaderSize - 4) {
    return refuse("info header at offset " + std::to_string(at) + " truncated (" +
                  std::to_string(bytes.size()) + " bytes)");
  }
  InfoHeader header;
  header.size = u32_at(bytes, at);
  // 40 is the classic header; 52, 56, 108 and 124 extend it without changing its first fields.
  if (header.size != 40 && header.size != 52 && header.size != 56 && header.size != 108 &&
      header.size != 124) {
    return refuse("info header size " + std::to_string(header.size) + " not supported");
  }
  // A longer header must be present whole too, because callers place the palette after header.size
  // bytes and not after 40.
  if (bytes.size() - at < header.size) {
    return refuse("info header of " + std::to_string(header.size) + " bytes at offset " +
                  std::to_string(at) + " truncated (" + std::to_string(bytes.size()) + " bytes)");
  }
  header.width = i32_at(bytes, at + 4);
  header.height = i32_at(bytes, at + 8);
  header.planes = u16_at(bytes, at + 12);
  header.bit_count = u16_at(bytes, at + 14);
  header.compression = u32_at(bytes, at + 16);
  header.image_size = u32_at(bytes, at + 20);
  header.colours_used = u32_at(bytes, at + 32);
  header.colours_important = u32_at(bytes, at + 36);
  return header;
}

// The palette a header asks for: all 2^bits entries unless it says fewer, and for true
// colour only an optional one, which is skipped but bounded.
Result<std::size_t> palette_entries_of(const InfoHeader& header, const Refusal& refuse) {
  // The bit count must already be one of the supported depths, so check_layout calls this only
  // after testing it; the shift below relies on that.
  const unsigned bits = header.bit_count;
  if (bits > 8) {
    if (header.colours_used > 256) {
      return refuse("colours used " + std::to_string(header.colours_used) + " more than 256");
    }
    return std::size_t{header.colours_used};
  }
  const std::uint32_t full = 1U << bits;
  if (header.colours_used > full) {
    return refuse("colours used " + std::to_string(header.colours_used) + " more than " +
                  std::to_string(full) + " for " + std::to_string(bits) + " bits per pixel");
  }
  // At 4 bits the full palette has 16 entries: a stored 0 gives 16, a stored 10 gives 10, and 17
  // has been refused above. A short palette is why expand_pixels tests each index.
  return std::size_t{header.colours_used == 0 ? full : header.colours_used};
}

// Checks the header fields that do not depend on the container; `height` is the picture's own
// height (an icon's header stores twice that).
Result<Layout> check_layout(const InfoHeader& header, std::int64_t height, const Refusal& refuse) {
  if (header.width <= 0 || header.width > kMaxSide) {
    return refuse("width " + std::to_string(header.width) + " out of range 1.." +
                  std::to_string(kMaxSide));
  }
  // A height of -200 means 200 rows stored top-down. The sign is used again for bottom_up, so it
  // is taken off only in this copy.
  const std::int64_t rows = height < 0 ? -height : height;
  if (rows == 0 || rows > kMaxSide) {
    return refuse("height " + std::to_string(height) + " out of range 1.." +
                  std::to_string(kMaxSide));
  }
  // Both sides are at most 16384 here, so the product is at most 2^28 and cannot overflow.
  if (header.width * rows > kMaxPixels) {
    return refuse("picture of " + std::to_string(header.width) + " x " + std::to_string(rows) +
                  " pixels too large");
  }
  if (header.planes != 1) return refuse("planes " + std::to_string(header.planes) + " is not 1");
  const unsigned bits = header.bit_count;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) {
    return refuse("bits per pixel " + std::to_string(bits) + " not supported");
  }
  if (header.compression != 0) {
    return refuse("compression " + std::to_string(header.compression) + " not supported");
  }
  const auto palette = palette_entries_of(header, refuse);
  if (!palette) return palette.failure();
  // For true colour with no palette the limit is 0, so a header that still calls some colours
  // important is refused.
  if (header.colours_important > palette.value()) {
    return refuse("colours important " + std::to_string(header.colours_important) + " more than " +
                  std::to_string(palette.value()) + " palette entries");
  }
  const Layout layout{.width = static_cast<int>(header.width),
                      .height = static_cast<int>(rows),
                      .bottom_up = height > 0,
                      .bit_count = header.bit_count,
                      .palette_entries = palette.value(),
                      .row_bytes = stride_for(header.width, bits)};
  // Zero passes as "not stated". A stated size may exceed what the rows need but not fall short:
  // 10 x 4 at 24 bits takes 4 rows of 32 bytes, so 120 is refused and 128 accepted. Decoding goes
  // by row_bytes, not by this field.
  if (header.image_size != 0 && header.image_size < layout.row_bytes * rows) {
    return refuse("image data size " + std::to_string(header.image_size) + " smaller than the " +
                  std::to_string(layout.row_bytes * rows) + " bytes its rows need");
  }
  return layout;
}

// Expands the colour rows into an image, alpha 255. The caller has checked that `pixels`
// holds height * row_bytes bytes and `palette` palette_entries * 4.
Result<RgbaImage> expand_pixels(Bytes pixels, Bytes palette, const Layout& layout,
                                const Refusal& refuse) {
  RgbaImage image{layout.width, layout.height, {}};
  image.rgba.assign(
      static_cast<std::size_t>(layout.width) * static_cast<std::size_t>(layout.height) * 4U, 0);
  const unsigned bits = layout.bit_count;
  for (int y = 0; y < layout.height; ++y) {
    // Output rows run from the top, so with 3 bottom-up rows, y = 0 reads stored row 2 and y = 2
    // reads stored row 0.
    const int stored = layout.bottom_up ? layout.height - 1 - y : y;
    const Bytes row =
        pixels.subspan(static_cast<std::size_t>(stored) * layout.row_bytes, layout.row_bytes);
    std::uint8_t* out = image.rgba.data() +
                        static_cast<std::size_t>(y) * static_cast<std::size_t>(layout.width) * 4U;
    for (int x = 0; x < layout.width; ++x, out += 4) {
      const auto column = static_cast<std::size_t>(x);
      if (bits >= 24) {
        // Stored order is blue, green, red, hence the swap. A fourth byte at 32 bits is stepped
        // over here; for icons apply_icon_alpha looks at it later.
        const std::size_t at = column * (bits / 8);
        out[0] = row[at + 2];
        out[1] = row[at + 1];
        out[2] = row[at];
        out[3] = 255;
        continue;
      }
      // The leftmost pixel sits in the highest bits of a byte. At 4 bits, column 2 starts at bit
      // 8, giving byte 1 and shift 4, the high half; column 3 starts at bit 12, giving byte 1 and
      // shift 0, the low half.
      const std::size_t bit = column * bits;
      const unsigned shift = 8 - bits - static_cast<unsigned>(bit % 8);
      const std::size_t index = (row[bit / 8] >> shift) & ((1U << bits) - 1U);
      // A palette may hold fewer than 2^bits entries, so an index can point past its end; without
      // this test the reads below would leave the span. The reason gives the row as stored, not as
      // shown.
      if (index >= layout.palette_entries) {
        return refuse("pixel (" + std::to_string(x) + ", " + std::to_string(stored) +
                      ") uses colour " + std::to_string(index) + " beyond the palette of " +
                      std::to_string(layout.palette_entries));
      }
      // Palette entries take four bytes, blue first; the fourth is ignored.
      out[0] = palette[index * 4 + 2];
      out[1] = palette[index * 4 + 1];
      out[2] = palette[index * 4];
      out[3] = 255;
    }
  }
  return image;
}

// The file header's checks; the answer is where the pixel data begins, as the file says.
Result<std::uint32_t> read_file_header(Bytes file, const Refusal& refuse) {
  if (file.size() < kFileHeaderSize) {
    return refuse("file header truncated (" + std::to_string(file.size()) + " of 14 bytes)");
  }
  if (file[0] != 'B' || file[1] != 'M') return refuse("signature is not \"BM\"");
  const std::uint32_t file_size = u32_at(file, 2);
  // Only a claim larger than the bytes at hand is refused. A smaller one passes, and later bounds
  // are taken from file.size(), not from this field.
  if (file_size > file.size()) {
    return refuse("file size field " + std::to_string(file_size) + " but file has " +
                  std::to_string(file.size()) + " bytes");
  }
  if (u16_at(file, 6) != 0 || u16_at(file, 8) != 0) {
    return refuse("reserved fields at offset 6 are not 0");
  }
  // Not yet compared with anything: decode_bmp checks it against the file's end and the palette's.
  return u32_at(file, 10);
}

// Entries are counted from 0 in the code but from 1 in messages, so index 1 reads "icon entry 2:
// ".
Refusal entry_refusal(std::size_t entry_index) {
  return Refusal("icon entry " + std::to_string(entry_index + 1) + ": ");
}

// What an icon directory entry says of its image, and the bytes it points at.
struct IconEntry {
  std::int64_t width = 0;
  std::int64_t height = 0;
  Bytes data;
};

// The 16 bytes at entry_at must lie inside the file, which read_icon_directory has established.
// The entry's planes and bit count are only range-checked here; the depth used for decoding comes
// from the image's own header.
Result<IconEntry> read_icon_entry(Bytes file, std::size_t entry_at, const Refusal& refuse) {
  const std::uint16_t planes = u16_at(file, entry_at + 4);
  const std::uint16_t bit_count = u16_at(file, entry_at + 6);
  const std::uint32_t size = u32_at(file, entry_at + 8);
  const std::uint32_t offset = u32_at(file, entry_at + 12);
  if (file[entry_at + 3] != 0) {
    return refuse("reserved byte " + std::to_string(file[entry_at + 3]) + " is not 0");
  }
  if (planes > 1) return refuse("planes " + std::to_string(planes) + " is not 0 or 1");
  if (bit_count > 32) return refuse("bits per pixel " + std::to_string(bit_count) + " too large");
  // Written as a subtraction, after the offset test, so that no sum can wrap. In a file of 1000
  // bytes, offset 900 with size 200 fails because only 100 bytes remain.
  if (offset > file.size() || size > file.size() - offset) {
    return refuse("image data at offset " + std::to_string(offset) + " of " + std::to_string(size) +
                  " bytes runs past end of file (" + std::to_string(file.size()) + " bytes)");
  }
  const Bytes data = file.subspan(offset, size);
  static constexpr std::array<std::uint8_t, 8> kPng = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  // Caught here so that the reason names PNG; otherwise the signature's first four bytes would be
  // read as an info header size.
  if (data.size() >= kPng.size() && std::equal(kPng.begin(), kPng.end(), data.begin())) {
    return refuse("PNG-compressed image not supported");
  }
  // 0 stands for 256 in the directory's one-byte sides.
  return IconEntry{.width = file[entry_at] == 0 ? 256 : file[entry_at],
                   .height = file[entry_at + 1] == 0 ? 256 : file[entry_at + 1],
                   .data = data};
}

// An icon image's three parts after its header, each checked to be there whole.
struct IconParts {
  Layout layout;
  Bytes palette;
  Bytes colour;
  Bytes mask;
  // The mask has one bit per pixel whatever the colour depth, so its rows have a stride of their
  // own.
  std::size_t mask_row_bytes = 0;
};

Result<IconParts> locate_icon_parts(const IconEntry& entry, const Refusal& refuse) {
  const auto header = read_info_header(entry.data, 0, refuse);
  if (!header) return header.failure();
  const InfoHeader& info = header.value();
  if (info.width != entry.width) {
    return refuse("header width " + std::to_string(info.width) + " differs from directory width " +
                  std::to_string(entry.width));
  }
  // The stored height counts the colour rows and the mask rows together: a 32-pixel icon says 64.
  // As the directory height is positive, a negative (top-down) height is refused here too, which
  // lets apply_icon_alpha read its rows bottom-up without asking.
  if (info.height != 2 * entry.height) {
    return refuse("header height " + std::to_string(info.height) +
                  " is not twice directory height " + std::to_string(entry.height));
  }
  // Given the directory's height, since the header's doubled one would make the colour rows twice
  // too many.
  const auto layout = check_layout(info, entry.height, refuse);
  if (!layout) return layout.failure();
  const auto rows = static_cast<std::size_t>(layout.value().height);
  const std::size_t palette_bytes = layout.value().palette_entries * 4;
  const std::size_t colour_bytes = layout.value().row_bytes * rows;
  const std::size_t mask_row_bytes = stride_for(layout.value().width, 1);
  const std::size_t mask_bytes = mask_row_bytes * rows;
  // A 32 x 32 image at 32 bits with a 40-byte header and no palette needs 40 + 4096 + 128 = 4264
  // bytes. The slices below rely on this total fitting in the entry.
  const std::size_t need = info.size + palette_bytes + colour_bytes + mask_bytes;
  if (need > entry.data.size()) {
    return refuse("palette, pixels and mask need " + std::to_string(need) + " bytes, entry has " +
                  std::to_string(entry.data.size()));
  }
  return IconParts{.layout = layout.value(),
                   .palette = entry.data.subspan(info.size, palette_bytes),
                   .colour = entry.data.subspan(info.size + palette_bytes, colour_bytes),
                   .mask = entry.data.subspan(info.size + palette_bytes + colour_bytes, mask_bytes),
                   .mask_row_bytes = mask_row_bytes};
}

// A 32-bit image carries its own alpha, unless every alpha byte is 0 (then only the mask
// counts, as older writers intended); a set mask bit hides its pixel either way.
void apply_icon_alpha(const IconParts& parts, RgbaImage& image) {
  const Layout& layout = parts.layout;
  bool own_alpha = false;
  if (layout.bit_count == 32) {
    // Rows of 32-bit pixels need no padding, so every fourth byte from offset 3 is an alpha byte.
    // The whole image is scanned before any pixel is changed, as one non-zero byte decides for
    // all.
    for (std::size_t i = 3; i < parts.colour.size(); i += 4) {
      own_alpha = own_alpha || parts.colour[i] != 0;
    }
  }
  for (int y = 0; y < layout.height; ++y) {
    const auto stored = static_cast<std::size_t>(layout.height - 1 - y);  // masks are bottom-up
    for (int x = 0; x < layout.width; ++x) {
      const auto column = static_cast<std::size_t>(x);
      std::uint8_t& alpha =
          image.rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(layout.width) +
                      column) *
                         4U +
                     3U];
      if (own_alpha) {
        alpha = parts.colour[stored * layout.row_bytes + column * 4 + 3];
      }
      // The leftmost pixel is the top bit: column 10 is byte 1, shifted by 5. This comes after the
      // image's own alpha is copied, so that the mask has the last word.
      if ((parts.mask[stored * parts.mask_row_bytes + column / 8] >> (7 - column % 8)) & 1U) {
        alpha = 0;
      }
    }
  }
}

Result<RgbaImage> decode_icon_entry(Bytes file, std::size_t entry_index) {
  const Refusal refuse = entry_refusal(entry_index);
  const auto entry = read_icon_entry(file, kIconDirSize + entry_index * kIconEntrySize, refuse);
  if (!entry) return entry.failure();
  const auto parts = locate_icon_parts(entry.value(), refuse);
  if (!parts) return parts.failure();
  auto image =
      expand_pixels(parts.value().colour, parts.value().palette, parts.value().layout, refuse);
  if (!image) return image.failure();
  // Must follow expand_pixels, which sets alpha to 255; pixels that neither the mask nor an own
  // alpha touches keep that value.
  apply_icon_alpha(parts.value(), image.value());
  return image;
}

// Where one entry's image data lies in the file.
struct ImageSpan {
  // 64 bits, because an offset and a size of 32 bits each can add up to more than 32 bits hold.
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
  std::size_t entry = 0;
};

// Every image needs bytes of its own: entries sharing data would let a small file ask for
// many decoded pictures. The directory itself, `count` entries, is known to be there.
Result<std::size_t> check_images_apart(Bytes file, std::size_t count) {
  const std::size_t directory_end = kIconDirSize + count * kIconEntrySize;
  std::vector<ImageSpan> spans;
  for (std::size_t entry = 0; entry < count; ++entry) {
    const std::size_t at = kIconDirSize + entry * kIconEntrySize;
    const std::uint64_t begin = u32_at(file, at + 12);
    // With two entries the directory ends at 6 + 2 * 16 = 38, so data may begin at 38 but not at
    // 37.
    if (begin < directory_end) {
      return entry_refusal(entry)("image data at offset " + std::to_string(begin) +
                                  " lies inside the directory");
    }
    spans.push_back({begin, begin + u32_at(file, at + 8), entry});
  }
  std::sort(spans.begin(), spans.end(),
            [](const ImageSpan& left, const ImageSpan& right) { return left.begin < right.begin; });
  // Once sorted by start, comparing neighbours is enough: if each span begins at or after the
  // previous end, no two further apart can overlap. Spans that merely touch are accepted.
  for (std::size_t k = 1; k < spans.size(); ++k) {
    if (spans[k].begin < spans[k - 1].end) {
      // Sorting has lost the directory order, so the two are put back in it: the later entry is
      // refused and the earlier one named.
      const std::size_t first = std::min(spans[k].entry, spans[k - 1].entry);
      const std::size_t second = std::max(spans[k].entry, spans[k - 1].entry);
      return entry_refusal(second)("image data overlaps entry " + std::to_string(first + 1));
    }
  }
  return count;
}

// The directory header's checks; the answer is the number of entries, every one of them
// inside the file and pointing at image data of its own.
Result<std::size_t> read_icon_directory(Bytes file) {
  const Refusal refuse("icon: ");
  if (file.size() < kIconDirSize) {
    return refuse("directory header truncated (" + std::to_string(file.size()) + " of 6 bytes)");
  }
  if (u16_at(file, 0) != 0) return refuse("reserved field at offset 0 is not 0");
  if (u16_at(file, 2) != 1) {
    return refuse("type " + std::to_string(u16_at(file, 2)) + " is not 1 (icon)");
  }
  const std::size_t count = u16_at(file, 4);
  if (count == 0) return refuse("image count is 0");
  // The count is at most 65535, so this sum stays near one megabyte and cannot overflow. It must
  // pass before check_images_apart reads the entries.
  if (kIconDirSize + count * kIconEntrySize > file.size()) {
    return refuse("directory of " + std::to_string(count) + " entries runs past end of file (" +
                  std::to_string(file.size()) + " bytes)");
  }
  return check_images_apart(file, count);
}

}  // namespace

Result<RgbaImage> decode_bmp(Bytes file) {
  const Refusal refuse("bmp: ");
  const auto pixel_offset = read_file_header(file, refuse);
  if (!pixel_offset) return pixel_offset.failure();
  const std::uint32_t offset = pixel_offset.value();
  const auto header = read_info_header(file, kFileHeaderSize, refuse);
  if (!header) return header.failure();
  const auto checked = check_layout(header.value(), header.value().height, refuse);
  if (!checked) return checked.failure();
  const Layout& layout = checked.value();
  const std::size_t palette_at = kFileHeaderSize + header.value().size;
  const std::size_t palette_end = palette_at + layout.palette_entries * 4;
  if (offset > file.size()) {
    return refuse("pixel data offset " + std::to_string(offset) + " past end of file (" +
                  std::to_string(file.size()) + " bytes)");
  }
  // For 256 colours after a 40-byte header the palette ends at 14 + 40 + 1024 = 1078, the lowest
  // offset accepted; a gap after it is allowed. With the offset already known to be within the
  // file, this also proves that the palette is.
  if (palette_end > offset) {
    return refuse("palette of " + std::to_string(layout.palette_entries) + " entries at offset " +
                  std::to_string(palette_at) + " overlaps pixel data offset " +
                  std::to_string(offset));
  }
  const std::size_t pixel_bytes = layout.row_bytes * static_cast<std::size_t>(layout.height);
  if (pixel_bytes > file.size() - offset) {
    return refuse("pixel data of " + std::to_string(pixel_bytes) + " bytes at offset " +
                  std::to_string(offset) + " runs past end of file (" +
                  std::to_string(file.size()) + " bytes)");
  }
  return expand_pixels(file.subspan(offset, pixel_bytes),
                       file.subspan(palette_at, layout.palette_entries * 4), layout, refuse);
}

Result<std::vector<RgbaImage>> decode_ico(Bytes file) {
  const auto count = read_icon_directory(file);
  if (!count) return count.failure();
  std::vector<RgbaImage> images;
  images.reserve(count.value());
  for (std::size_t entry = 0; entry < count.value(); ++entry) {
    auto image = decode_icon_entry(file, entry);
    // One refused entry refuses the whole icon; the pictures decoded before it are dropped.
    if (!image) return image.failure();
    images.push_back(std::move(image.value()));
  }
  return images;
}

}  // namespace tolvenar
