// A cairo drawing surface and fonts loaded from fixed files, so that every run draws the
// same pixels whatever fontconfig would pick.
#pragma once

#include "palette.h"

#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tolvenar::tools {

class Font {
 public:
  explicit Font(const std::string& path);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;
  cairo_font_face_t* face() const { return face_; }

 private:
  void* library_ = nullptr;  // FT_Library
  void* ft_face_ = nullptr;  // FT_Face
  cairo_font_face_t* face_ = nullptr;
};

// The DejaVu faces the pictures use (Debian's fonts-dejavu-core).
std::string dejavu(const std::string& file);

class Canvas {
 public:
  Canvas(int width, int height);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  cairo_t* cr() const { return cr_; }
  int width() const { return width_; }
  int height() const { return height_; }

  // Selects `font` at `pixels` size with grey anti-aliasing and no hinting.
  void use_font(const Font& font, double pixels) const;
  void set_colour(Rgb c, double alpha = 1.0) const;

  // The pixel at (x, y), un-premultiplied, and its alpha.
  Rgb rgb_at(int x, int y) const;
  std::uint8_t alpha_at(int x, int y) const;
  // The whole surface as a PNG file, in full colour with its alpha.
  std::vector<std::uint8_t> png() const;

 private:
  const std::uint8_t* pixel(int x, int y) const;
  int width_;
  int height_;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
};

}  // namespace tolvenar::tools
