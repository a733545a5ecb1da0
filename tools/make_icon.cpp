// Draws the program icon, a purple book lying at an angle with a yellow question mark on its
// cover. The 16, 32 and 48 pixel images, in the 8-bit palette, make resources/tolvenar.ico;
// every size, those and 64, 128 and 256 pixels for large screens, is also written in full
// colour as a PNG of the hicolor theme. Each size has its own proportions so that the small
// one still reads; same bytes on every run.
#include "canvas.h"
#include "dib_writer.h"
#include "palette.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

namespace tolvenar::tools {
namespace {

constexpr Rgb kOutline = {44, 16, 70};
constexpr Rgb kSpine = {78, 30, 118};
constexpr Rgb kCover = {122, 52, 176};
constexpr Rgb kCoverLight = {158, 96, 208};
constexpr Rgb kPages = {246, 240, 222};
constexpr Rgb kPageLine = {176, 166, 146};
constexpr Rgb kYellow = {255, 214, 10};
constexpr Rgb kYellowDark = {196, 150, 0};

// The drawing colours and every even mixture of two of them, which is what anti-aliased
// edges between them become.
std::vector<Rgb> own_colours() {
  const std::vector<Rgb> base = {kOutline, kSpine,    kCover,  kCoverLight,
                                 kPages,   kPageLine, kYellow, kYellowDark};
  std::vector<Rgb> own = base;
  for (std::size_t i = 0; i < base.size(); ++i) {
    for (std::size_t j = i + 1; j < base.size(); ++j) own.push_back(mix(base[i], base[j], 0.5));
  }
  own.push_back(mix(kCover, kYellow, 0.25));
  own.push_back(mix(kCover, kYellow, 0.75));
  own.push_back(mix(kOutline, kYellow, 0.25));
  own.push_back(mix(kOutline, kYellow, 0.75));
  return own;
}

struct Point {
  double x = 0, y = 0;
};

// How one size is drawn, in that size's pixels.
struct Layout {
  int size = 0;
  double length = 0, width = 0;  // of the cover, before it is tilted
  double angle_degrees = 0;      // turn of the book on the table
  double squash = 1;             // how flat the cover looks from the viewer's angle
  double thickness = 0;          // of the pages, straight down on screen
  double outline = 0;            // line width of the dark edges
  double page_line = 0;          // line width of the page edges, from 32 pixels up
  double mark_size = 0;          // the question mark's font size, in cover units
  Point mark_offset;             // of the mark from the cover's centre, in cover units
  bool windows_icon = false;     // one of the icon file's images
};

const Layout kLayouts[] = {
    {16, 13.0, 10.6, -10, 0.95, 2.8, 1.0, 0.0, 12.0, {0.3, -0.2}, true},
    {32, 25.0, 18.5, -22, 0.74, 4.6, 1.4, 0.7, 20.0, {1.25, 0}, true},
    {48, 37.5, 27.0, -24, 0.70, 7.0, 1.8, 0.7, 29.0, {1.9, 0}, true},
    {64, 50.0, 36.0, -24, 0.70, 9.3, 2.2, 0.9, 38.7, {2.5, 0}, false},
    {128, 100.0, 72.0, -24, 0.70, 18.7, 3.6, 1.5, 77.0, {5.0, 0}, false},
    {256, 200.0, 144.0, -24, 0.70, 37.3, 6.4, 2.6, 155.0, {10.0, 0}, false},
};

// Puts cover coordinates (origin at the cover's centre, x along its length) onto the screen.
void cover_space(cairo_t* cr, const Layout& l, Point centre) {
  cairo_translate(cr, centre.x, centre.y);
  cairo_scale(cr, 1.0, l.squash);
  cairo_rotate(cr, l.angle_degrees * std::numbers::pi / 180);
}

std::vector<Point> cover_corners(cairo_t* cr, const Layout& l, Point centre) {
  cairo_save(cr);
  cover_space(cr, l, centre);
  std::vector<Point> corners;
  const double hx = l.length / 2, hy = l.width / 2;
  for (Point p : {Point{-hx, -hy}, Point{hx, -hy}, Point{hx, hy}, Point{-hx, hy}}) {
    cairo_user_to_device(cr, &p.x, &p.y);
    corners.push_back(p);
  }
  cairo_restore(cr);
  return corners;
}

void polygon(cairo_t* cr, const std::vector<Point>& points, double dy = 0) {
  cairo_new_sub_path(cr);
  for (const Point& p : points) cairo_line_to(cr, p.x, p.y + dy);
  cairo_close_path(cr);
}

// The outline of the cover swept straight down by the book's thickness (a convex hull).
std::vector<Point> silhouette(const std::vector<Point>& cover, double thickness) {
  std::vector<Point> points = cover;
  for (const Point& p : cover) points.push_back({p.x, p.y + thickness});
  std::sort(points.begin(), points.end(),
            [](Point a, Point b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  auto cross = [](Point o, Point a, Point b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
  };
  std::vector<Point> hull;
  for (int pass = 0; pass < 2; ++pass) {
    const std::size_t start = hull.size();
    for (const Point& p : points) {
      while (hull.size() >= start + 2 && cross(hull[hull.size() - 2], hull.back(), p) <= 0) {
        hull.pop_back();
      }
      hull.push_back(p);
    }
    hull.pop_back();
    std::reverse(points.begin(), points.end());
  }
  return hull;
}

void quad(cairo_t* cr, Point a, Point b, double dy) {
  cairo_move_to(cr, a.x, a.y);
  cairo_line_to(cr, b.x, b.y);
  cairo_line_to(cr, b.x, b.y + dy);
  cairo_line_to(cr, a.x, a.y + dy);
  cairo_close_path(cr);
}

void draw_book(const Canvas& canvas, const Layout& l, const Font& bold) {
  cairo_t* cr = canvas.cr();
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  // Centre the whole book, pages included, in the square.
  std::vector<Point> c = cover_corners(cr, l, {0, 0});
  double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
  for (const Point& p : c) {
    left = std::min(left, p.x);
    right = std::max(right, p.x);
    top = std::min(top, p.y);
    bottom = std::max(bottom, p.y + l.thickness);
  }
  const Point centre = {l.size / 2.0 - (left + right) / 2, l.size / 2.0 - (top + bottom) / 2};
  c = cover_corners(cr, l, centre);
  // Corners: 0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left of the cover; the spine
  // runs along the left edge (3 to 0), the pages show along the front (2 to 3) and right.
  const double t = l.thickness;

  // The whole book seen from above and in front: the hull of both covers, dark like the
  // binding, then the block of pages along the front edge.
  const std::vector<Point> hull = silhouette(c, t);
  canvas.set_colour(kSpine);
  polygon(cr, hull);
  cairo_fill_preserve(cr);
  canvas.set_colour(kOutline);
  cairo_set_line_width(cr, l.outline);
  cairo_stroke(cr);
  const double pages = t * 0.72;
  canvas.set_colour(kPages);
  quad(cr, c[2], c[3], pages);
  cairo_fill(cr);
  if (l.size >= 32) {
    // Page edges: a few thin lines along the front of the block.
    canvas.set_colour(kPageLine);
    cairo_set_line_width(cr, l.page_line);
    for (const double k : {0.3, 0.52}) {
      cairo_move_to(cr, c[2].x, c[2].y + t * k);
      cairo_line_to(cr, c[3].x, c[3].y + t * k);
    }
    cairo_stroke(cr);
  }
  canvas.set_colour(kOutline);
  cairo_set_line_width(cr, l.outline * 0.8);
  cairo_move_to(cr, c[2].x, c[2].y + pages);
  cairo_line_to(cr, c[3].x, c[3].y + pages);
  cairo_stroke(cr);
  cairo_set_line_width(cr, l.outline);

  canvas.set_colour(kCover);
  polygon(cr, c);
  cairo_fill_preserve(cr);
  canvas.set_colour(kOutline);
  cairo_stroke(cr);
  if (l.size >= 32) {
    // The binding's ridge along the spine catches the light.
    canvas.set_colour(kCoverLight);
    cairo_set_line_width(cr, l.outline * 0.9);
    const double k = 0.12;
    cairo_move_to(cr, c[0].x + (c[1].x - c[0].x) * k, c[0].y + (c[1].y - c[0].y) * k);
    cairo_line_to(cr, c[3].x + (c[2].x - c[3].x) * k, c[3].y + (c[2].y - c[3].y) * k);
    cairo_stroke(cr);
  }

  // The question mark lies on the cover, so it turns and flattens with it.
  cairo_save(cr);
  cover_space(cr, l, centre);
  canvas.use_font(bold, l.mark_size);
  cairo_text_extents_t e;
  cairo_text_extents(cr, "?", &e);
  cairo_move_to(cr, l.mark_offset.x - e.x_bearing - e.width / 2,
                l.mark_offset.y - e.y_bearing - e.height / 2);
  cairo_text_path(cr, "?");
  cairo_restore(cr);
  if (l.size >= 32) {
    canvas.set_colour(kOutline);
    cairo_set_line_width(cr, l.outline * 1.2);
    cairo_stroke_preserve(cr);
  } else {
    // At 16 pixels a blurred mark no longer reads: whole pixels only, on the dark cover.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  }
  canvas.set_colour(kYellow);
  cairo_fill(cr);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
}

IndexedImage indexed(const Canvas& canvas, const Layout& l, const Palette& palette) {
  // The mask has one bit: pixels at least half covered are shown, the rest are transparent
  // and black beneath, as icon masks expect.
  const PaletteMapper mapper(palette, 36);
  const std::uint8_t black = mapper.exact({0, 0, 0});
  IndexedImage image{l.size, l.size, {}, {}};
  for (int y = 0; y < l.size; ++y) {
    for (int x = 0; x < l.size; ++x) {
      const bool shown = canvas.alpha_at(x, y) >= 128;
      image.index.push_back(shown ? mapper.index_of(canvas.rgb_at(x, y), x, y) : black);
      image.transparent.push_back(!shown);
    }
  }
  return image;
}

int run(const std::string& ico_path, const std::string& theme_dir) {
  const Palette palette = make_palette(own_colours());
  const Font bold(dejavu("DejaVuSans-Bold.ttf"));
  std::vector<IndexedImage> images;
  for (const Layout& l : kLayouts) {
    Canvas canvas(l.size, l.size);
    draw_book(canvas, l, bold);
    if (l.windows_icon) images.push_back(indexed(canvas, l, palette));
    const std::string size = std::to_string(l.size);
    const std::filesystem::path dir =
        std::filesystem::path(theme_dir) / (size + "x" + size) / "apps";
    std::filesystem::create_directories(dir);
    write_file((dir / "tolvenar.png").string(), canvas.png());
  }
  write_file(ico_path, ico_file(images, palette));
  std::printf("make_icon: %s and %s\n", ico_path.c_str(), theme_dir.c_str());
  return 0;
}

}  // namespace
}  // namespace tolvenar::tools

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_icon OUTPUT.ico HICOLOR_DIR\n");
    return 2;
  }
  try {
    return tolvenar::tools::run(argv[1], argv[2]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_icon: %s\n", e.what());
    return 1;
  }
}
