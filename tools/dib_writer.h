// Writers of the two files the program carries, from 8-bit indexed pictures.
#pragma once

#include "palette.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tolvenar::tools {

// Top-down rows of palette indices.
struct IndexedImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> index = {};
  std::vector<bool> transparent = {};  // icons only: set bits go to the AND mask
};

// A Windows BMP, 8 bits per pixel, full palette, bottom-up, uncompressed, resolution 0.
std::vector<std::uint8_t> bmp_file(const IndexedImage& image, const Palette& palette);

// An icon file holding each image at 8 bits per pixel with the palette and its mask.
std::vector<std::uint8_t> ico_file(const std::vector<IndexedImage>& images, const Palette& palette);

// Writes to a sibling temporary file and renames it, so a failed run leaves the old file.
void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace tolvenar::tools
