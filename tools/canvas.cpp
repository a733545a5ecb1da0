/*
 * Draws through cairo into an ARGB32 image in memory and reads it back as single pixels or as PNG
 * bytes. Fonts are opened from files with FreeType and wrapped as cairo faces, which a canvas then
 * selects at a pixel size. Both ways of reading flush the surface first, so that pending drawing
 * is in the memory they read.
 */
#include "canvas.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <stdexcept>

namespace tolvenar::tools {

std::string dejavu(const std::string& file) { return "/usr/share/fonts/truetype/dejavu/" + file; }

Font::Font(const std::string& path) {
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib) != 0) throw std::runtime_error("freetype: cannot start");
  library_ = lib;
  FT_Face face = nullptr;
  if (FT_New_Face(lib, path.c_str(), 0, &face) != 0) {
    // The destructor does not run when the constructor throws, so the library is released here.
    FT_Done_FreeType(lib);
    throw std::runtime_error("font " + path + " cannot be read (install fonts-dejavu-core)");
  }
  ft_face_ = face;
  face_ = cairo_ft_font_face_create_for_ft_face(face, 0);
}

Font::~Font() {
  // Cairo's face refers to the FreeType face without owning it, so it goes first, then the
  // FreeType face, then its library.
  cairo_font_face_destroy(face_);
  FT_Done_Face(static_cast<FT_Face>(ft_face_));
  FT_Done_FreeType(static_cast<FT_Library>(library_));
}

Canvas::Canvas(int width, int height)
    : width_(width),
      height_(height),
      surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)),
      cr_(cairo_create(surface_)) {
  // Cairo reports failure through a status, not a null pointer, and a context made on a failed
  // surface carries the error too, so one check covers both.
  if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) throw std::runtime_error("cairo: no surface");
}

Canvas::~Canvas() {
  cairo_destroy(cr_);
  cairo_surface_destroy(surface_);
}

void Canvas::use_font(const Font& font, double pixels) const {
  cairo_set_font_face(cr_, font.face());
  cairo_set_font_size(cr_, pixels);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  // Without hinting or rounded metrics, glyph shapes and advances scale with the size instead of
  // snapping to whole pixels.
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(cr_, options);
  cairo_font_options_destroy(options);
}

void Canvas::set_colour(Rgb c, double alpha) const {
  cairo_set_source_rgba(cr_, c.r / 255.0, c.g / 255.0, c.b / 255.0, alpha);
}

const std::uint8_t* Canvas::pixel(int x, int y) const {
  cairo_surface_flush(surface_);
  // Rows are found by the stride, which may exceed width * 4. Nothing checks the range: x and y
  // must lie inside the image.
  return cairo_image_surface_get_data(surface_) +
         static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(surface_) +
         static_cast<std::ptrdiff_t>(x) * 4;
}

std::uint8_t Canvas::alpha_at(int x, int y) const {
  // ARGB32 is a native-endian 32-bit word; alpha in the top byte.
  const auto word = *reinterpret_cast<const std::uint32_t*>(pixel(x, y));
  return static_cast<std::uint8_t>(word >> 24);
}

Rgb Canvas::rgb_at(int x, int y) const {
  const auto word = *reinterpret_cast<const std::uint32_t*>(pixel(x, y));
  const unsigned a = word >> 24;
  if (a == 0) return {};
  auto channel = [&](unsigned shift) {
    const unsigned v = (word >> shift) & 0xFFU;
    // Cairo stores colours multiplied by alpha; this divides it out, rounding to nearest. With a =
    // 128 and v = 64, (16320 + 64) / 128 gives 128.
    return static_cast<std::uint8_t>((v * 255U + a / 2U) / a);
  };
  return {channel(16), channel(8), channel(0)};
}

std::vector<std::uint8_t> Canvas::png() const {
  std::vector<std::uint8_t> bytes;
  // Cairo hands over the PNG in pieces; the lambda captures nothing, so it can serve as a C
  // callback and gets the vector through closure.
  auto append = [](void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
  };
  cairo_surface_flush(surface_);
  if (cairo_surface_write_to_png_stream(surface_, append, &bytes) != CAIRO_STATUS_SUCCESS) {
    throw std::runtime_error("cairo: cannot encode the PNG");
  }
  return bytes;
}

}  // namespace tolvenar::tools
