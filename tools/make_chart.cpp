// Draws the road chart of Port Halvern and writes it as resources/chart.bmp: 644 x 711,
// 8 bits per pixel on the fixed palette. Same bytes on every run (fixed seed, fixed fonts).
#include "canvas.h"
#include "dib_writer.h"
#include "palette.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <numbers>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace tolvenar::tools {
namespace {

// A multiple of four, so the 8-bit rows need no padding in the BMP.
constexpr int kWidth = 644;
constexpr int kHeight = 711;
// The map stops short of the right edge, where the contact address runs.
constexpr double kMapRight = 628.0;

constexpr Rgb kWhite = {255, 255, 255};
constexpr Rgb kBlack = {0, 0, 0};
constexpr Rgb kLabelGrey = {96, 96, 96};
constexpr Rgb kRiver = {164, 199, 229};
constexpr Rgb kPark = {203, 227, 188};

// The name goes into the legend and the error message of the final colour check; the colour fills
// the dots.
struct ShopKind {
  const char* name = nullptr;
  Rgb colour;
};
// The legend lists the kinds in this order, and run() picks a shop's kind by its position here.
constexpr ShopKind kShops[] = {
    {"Body shop", {11, 99, 14}},
    {"Car lot", {74, 152, 155}},
    {"Car specialties shop", {117, 119, 3}},
    {"Graphics shop", {91, 0, 42}},
    {"Performance shop", {36, 92, 159}},
};

// The chart's own 40 colours: the shops, their edges against white, water, parks and the
// greys of anti-aliased roads and text.
std::vector<Rgb> own_colours() {
  std::vector<Rgb> own;
  for (const ShopKind& s : kShops) own.push_back(s.colour);
  // Half-way to white, for the rim where a dot meets its white surround.
  for (const ShopKind& s : kShops) own.push_back(mix(s.colour, kWhite, 0.5));
  own.push_back(kRiver);
  own.push_back(mix(kRiver, kBlack, 0.5));
  own.push_back(kPark);
  own.push_back(mix(kPark, kBlack, 0.5));
  own.push_back(kLabelGrey);
  // Fifteen colours are in by now, which leaves 25 greys. Each further fixed colour takes the
  // place of one grey.
  const int greys = 40 - static_cast<int>(own.size());
  for (int k = 1; k <= greys; ++k) {
    // With 25 greys the values run from 13 to 248, so neither black nor white is spent here and
    // the result fits a byte.
    const auto g = static_cast<std::uint8_t>(std::lround(255.0 * k / (greys + 1) + 3.0));
    own.push_back({g, g, g});
  }
  return own;
}

// A deterministic source of numbers; the standard distributions are not the same everywhere.
class Random {
 public:
  explicit Random(std::mt19937::result_type seed) : engine_(seed) {}
  double uniform(double lo, double hi) {
    // The engine yields 32-bit values, so dividing by 2^32 gives a fraction from 0 up to but not
    // including 1. Each call uses up one engine value, which makes the order of calls part of the
    // picture.
    return lo + (hi - lo) * (static_cast<double>(engine_()) / 4294967296.0);
  }

 private:
  // One engine serves all the districts and then the shops, so an extra draw anywhere shifts
  // everything drawn after it.
  std::mt19937 engine_;
};

// A position in pixels with y growing downwards; also used for directions and for positions in a
// district's street grid.
struct Point {
  double x = 0, y = 0;
};

// The seed does three jobs: it decides the district's cell, is the origin of its street grid and
// carries its name. As y grows downwards, a positive angle turns the grid clockwise on screen.
struct District {
  const char* name = nullptr;
  Point seed;
  double angle_degrees = 0;
  double spacing_along = 0, spacing_across = 0;
  double warp = 0;  // how far its streets bend, in pixels
};

// Streets are drawn in this order from the shared random source, so moving a row changes the
// streets of other districts too.
const District kDistricts[] = {
    {"OLD TOWN", {300, 330}, 12, 17, 14, 3},   {"NORTHGATE", {175, 105}, -8, 24, 19, 6},
    {"HARBOUR", {505, 300}, 35, 22, 21, 4},    {"MILLBANK", {140, 515}, 0, 26, 18, 7},
    {"EASTFIELD", {470, 585}, -20, 24, 23, 5}, {"HILLSIDE", {500, 85}, 22, 28, 22, 9},
    {"WESTMOOR", {55, 300}, -30, 25, 25, 8},   {"SOUTHEND", {290, 655}, 5, 30, 20, 6},
};

// The district's cell: the points nearer its seed than any other, inside the map.
std::vector<Point> cell_of(std::size_t d) {
  // Starts from the whole map and cuts it with one half-plane per other district, so the result is
  // always convex.
  std::vector<Point> poly = {{0, 0}, {kMapRight, 0}, {kMapRight, kHeight}, {0, kHeight}};
  const Point s = kDistricts[d].seed;
  for (std::size_t o = 0; o < std::size(kDistricts); ++o) {
    if (o == d) continue;
    const Point t = kDistricts[o].seed;
    // Keep p where (p - mid) . (t - s) <= 0.
    const Point mid = {(s.x + t.x) / 2, (s.y + t.y) / 2};
    // Negative on this district's side of the line half-way between the seeds, zero on it. For the
    // first two districts, the first one's own seed gives -33125.
    auto side = [&](Point p) { return (p.x - mid.x) * (t.x - s.x) + (p.y - mid.y) * (t.y - s.y); };
    std::vector<Point> out;
    // Walks the edges in order, the last one closing back to the first point, and keeps what lies
    // on the near side.
    for (std::size_t i = 0; i < poly.size(); ++i) {
      const Point a = poly[i], b = poly[(i + 1) % poly.size()];
      const double sa = side(a), sb = side(b);
      if (sa <= 0) out.push_back(a);
      if ((sa < 0) != (sb < 0) && sa != sb) {
        // The fraction of the edge at which `side` reaches zero: values of -30 and 10 at the ends
        // give -30 / -40 = 0.75.
        const double k = sa / (sa - sb);
        out.push_back({a.x + (b.x - a.x) * k, a.y + (b.y - a.y) * k});
      }
    }
    poly = out;
  }
  return poly;
}

using Curve = std::array<Point, 4>;  // a cubic curve: start, two controls, end

// The weights add up to 1 for any t, so t = 0 gives the first point and t = 1 the last.
Point on_curve(const Curve& c, double t) {
  const double u = 1 - t;
  const double w[4] = {u * u * u, 3 * u * u * t, 3 * u * t * t, t * t * t};
  Point p;
  for (std::size_t i = 0; i < 4; ++i) {
    p.x += w[i] * c[i].x;
    p.y += w[i] * c[i].y;
  }
  return p;
}

// The river's centre line, across the city from west to east.
constexpr Curve kRiverCourse = {{{-10, 250}, {210, 170}, {360, 500}, {640, 395}}};
Point river_at(double t) { return on_curve(kRiverCourse, t); }
// The nominal width; river_outline draws from 0.8 to 1.2 times this.
constexpr double kRiverWidth = 20;

// Measures to the nearest of 401 samples of the centre line, not to the bank, so callers must
// allow for half the river's width. Sampling can make the result slightly too large, never too
// small.
double distance_to_river(Point q) {
  double best = 1e9;
  for (int i = 0; i <= 400; ++i) {
    const Point p = river_at(i / 400.0);
    best = std::min(best, std::hypot(p.x - q.x, p.y - q.y));
  }
  return best;
}

// Only adds the closed outline to the current path; the caller decides whether to fill it or to
// clip with it.
void river_outline(cairo_t* cr) {
  constexpr int kSteps = 200;
  std::vector<Point> left, right;
  for (int i = 0; i <= kSteps; ++i) {
    const double t = i / static_cast<double>(kSteps);
    // The direction comes from two points just before and after t. Clamping makes the pair
    // one-sided at the ends but never lets it coincide, so `len` is not zero.
    const Point a = river_at(std::max(0.0, t - 0.002)), b = river_at(std::min(1.0, t + 0.002));
    const double len = std::hypot(b.x - a.x, b.y - a.y);
    const Point n = {-(b.y - a.y) / len, (b.x - a.x) / len};
    const Point c = river_at(t);
    // A little wider downstream, as rivers are.
    const double half = kRiverWidth / 2 * (0.8 + 0.4 * t);
    left.push_back({c.x + n.x * half, c.y + n.y * half});
    right.push_back({c.x - n.x * half, c.y - n.y * half});
  }
  cairo_move_to(cr, left[0].x, left[0].y);
  for (const Point& p : left) cairo_line_to(cr, p.x, p.y);
  // Back along the other bank in reverse, so the outline does not cross over itself at the end.
  for (auto it = right.rbegin(); it != right.rend(); ++it) cairo_line_to(cr, it->x, it->y);
  cairo_close_path(cr);
}

// An ellipse with its axes along the picture's, given by its centre and two radii.
struct Park {
  Point centre;
  double rx = 0, ry = 0;
};
const Park kParks[] = {{{330, 300}, 26, 17}, {{120, 170}, 22, 30}, {{420, 650}, 34, 18}};

// Tests against each ellipse with both radii grown by `margin`. For the first park and a margin of
// 6 they become 32 and 23, so a point 30 to its right gives 0.88 and counts as inside.
bool in_park(Point p, double margin) {
  for (const Park& k : kParks) {
    const double dx = (p.x - k.centre.x) / (k.rx + margin),
                 dy = (p.y - k.centre.y) / (k.ry + margin);
    if (dx * dx + dy * dy <= 1) return true;
  }
  return false;
}

void park_path(cairo_t* cr, const Park& k) {
  cairo_save(cr);
  cairo_translate(cr, k.centre.x, k.centre.y);
  cairo_scale(cr, k.rx, k.ry);
  // Without a new sub-path, cairo would join this ellipse to the end of the previous one with a
  // line.
  cairo_new_sub_path(cr);
  cairo_arc(cr, 0, 0, 1, 0, 2 * std::numbers::pi);
  // Points are transformed as they are added, so the ellipse keeps its shape after the scale is
  // undone.
  cairo_restore(cr);
}

// A district's streets: a grid in its own direction, bent a little, with some blocks merged
// so it does not look ruled.
void draw_streets(const Canvas& canvas, std::size_t d, Random& random) {
  cairo_t* cr = canvas.cr();
  const District& dist = kDistricts[d];
  const std::vector<Point> cell = cell_of(d);
  // The clips below can only shrink, so the matching restore at the end is what frees the next
  // district to draw in its own cell.
  cairo_save(cr);
  cairo_new_path(cr);
  for (const Point& p : cell) cairo_line_to(cr, p.x, p.y);
  cairo_close_path(cr);
  cairo_clip(cr);
  // Streets stop at the water's edge and at the parks.
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  // A rectangle larger than the picture with the river inside it: under the even-odd rule the
  // river counts twice and falls outside, leaving the land.
  cairo_rectangle(cr, -10, -10, kWidth + 20, kHeight + 20);
  river_outline(cr);
  // Each clip narrows the one before and clears the path. Parks get a round of their own because,
  // in one path with the river, an overlap would count three times and let streets in.
  cairo_clip(cr);
  cairo_rectangle(cr, -10, -10, kWidth + 20, kHeight + 20);
  for (const Park& k : kParks) park_path(cr, k);
  cairo_clip(cr);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);

  const double a = dist.angle_degrees * std::numbers::pi / 180;
  // Unit vectors of the grid: u along the district's angle, v a quarter turn from it.
  const Point u = {std::cos(a), std::sin(a)}, v = {-std::sin(a), std::cos(a)};
  const double phase_x = random.uniform(0, 6.28), phase_y = random.uniform(0, 6.28);
  // Turns a grid position into pixels, then shifts it by up to `warp` in x and in y. The y shift
  // uses the x that has already moved, so swapping the two lines would change the streets.
  auto place = [&](double s, double t) {
    Point p = {dist.seed.x + u.x * s + v.x * t, dist.seed.y + u.y * s + v.y * t};
    p.x += dist.warp * std::sin(p.y / 85 + phase_x);
    p.y += dist.warp * std::sin(p.x / 105 + phase_y);
    return p;
  };
  constexpr double kReach = 900;  // beyond any cell; the clip trims the rest
  // Street positions across the grid's two directions, each a little off the rule.
  auto streets = [&](double spacing) {
    std::vector<double> at;
    const int n = static_cast<int>(kReach / spacing);
    // A spacing of 17 gives n = 52 and so 105 positions. Shifts stay within 2 pixels either way
    // while the smallest spacing is 14, so neighbouring streets keep their order.
    for (int i = -n; i <= n; ++i) at.push_back(i * spacing + random.uniform(-2, 2));
    return at;
  };
  // These two calls draw from the random source, so their order matters to the result.
  const std::vector<double> along = streets(dist.spacing_along);
  const std::vector<double> across = streets(dist.spacing_across);
  canvas.set_colour(kBlack);
  cairo_set_line_width(cr, 1.1);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  // Six short pieces let a block's side follow the bend of `place`. Sides that meet share the same
  // grid position, so their ends coincide.
  auto segment = [&](Point from_st, Point to_st) {
    constexpr int kPieces = 6;
    cairo_new_sub_path(cr);
    for (int i = 0; i <= kPieces; ++i) {
      const double k = i / static_cast<double>(kPieces);
      const Point p =
          place(from_st.x + (to_st.x - from_st.x) * k, from_st.y + (to_st.y - from_st.y) * k);
      cairo_line_to(cr, p.x, p.y);  // the first point of a new sub-path only moves
    }
  };
  for (std::size_t i = 0; i < along.size(); ++i) {
    for (std::size_t j = 0; j + 1 < across.size(); ++j) {
      // Leaves out about 7 in 100 sides, which merges the blocks on either side. The number is
      // drawn even for sides the clip will hide, so the cell's shape does not affect the sequence.
      if (random.uniform(0, 1) < 0.07) continue;
      segment({along[i], across[j]}, {along[i], across[j + 1]});
    }
  }
  // The same for the streets in the other direction, with about 5 in 100 sides left out.
  for (std::size_t j = 0; j < across.size(); ++j) {
    for (std::size_t i = 0; i + 1 < along.size(); ++i) {
      if (random.uniform(0, 1) < 0.05) continue;
      segment({along[i], across[j]}, {along[i + 1], across[j]});
    }
  }
  // One stroke for the whole grid, so overlapping line ends do not darken the crossings.
  cairo_stroke(cr);
  cairo_restore(cr);
}

// The ring road round the centre, an ellipse.
constexpr Point kRingCentre = {305, 345};
constexpr double kRingRadiusX = 205, kRingRadiusY = 238;

// Two diagonal avenues crossing at the old town, each in two curved halves.
constexpr Curve kAvenues[] = {
    {{{0, 28}, {120, 120}, {220, 250}, {300, 330}}},
    {{{300, 330}, {400, 430}, {520, 600}, {kMapRight, 640}}},
    {{{40, kHeight}, {150, 560}, {230, 420}, {300, 330}}},
    {{{300, 330}, {380, 230}, {470, 110}, {560, 0}}},
};

// True when both ends lie on the same side of the map. The tolerance is there because the corners
// come out of floating-point cuts.
bool on_map_border(Point a, Point b) {
  auto near = [](double p, double q) { return std::abs(p - q) < 0.01; };
  return (near(a.x, 0) && near(b.x, 0)) || (near(a.y, 0) && near(b.y, 0)) ||
         (near(a.x, kMapRight) && near(b.x, kMapRight)) ||
         (near(a.y, kHeight) && near(b.y, kHeight));
}

// The main roads: the district borders, a ring round the centre and two diagonals.
void draw_arterials(const Canvas& canvas) {
  cairo_t* cr = canvas.cr();
  canvas.set_colour(kBlack);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_width(cr, 2.6);
  // A border between two districts turns up in both cells. It goes into the path twice, but the
  // single stroke below paints it once.
  for (std::size_t d = 0; d < std::size(kDistricts); ++d) {
    const std::vector<Point> cell = cell_of(d);
    for (std::size_t i = 0; i < cell.size(); ++i) {
      const Point a = cell[i], b = cell[(i + 1) % cell.size()];
      if (on_map_border(a, b)) continue;
      cairo_move_to(cr, a.x, a.y);
      cairo_line_to(cr, b.x, b.y);
    }
  }
  cairo_stroke(cr);

  cairo_set_line_width(cr, 3.2);
  cairo_save(cr);
  cairo_translate(cr, kRingCentre.x, kRingCentre.y);
  cairo_scale(cr, kRingRadiusX, kRingRadiusY);
  cairo_arc(cr, 0, 0, 1, 0, 2 * std::numbers::pi);
  // The scale is undone before the stroke; otherwise the pen would be scaled too and the line
  // hundreds of pixels thick.
  cairo_restore(cr);
  cairo_stroke(cr);

  cairo_set_line_width(cr, 2.2);
  for (const Curve& c : kAvenues) {
    cairo_move_to(cr, c[0].x, c[0].y);
    cairo_curve_to(cr, c[1].x, c[1].y, c[2].x, c[2].y, c[3].x, c[3].y);
  }
  cairo_stroke(cr);
}

// The railway: a thin line with sleepers, from the south-west to the north-east.
void draw_railway(const Canvas& canvas) {
  cairo_t* cr = canvas.cr();
  constexpr Curve kRailway = {{{0, 480}, {200, 470}, {360, 250}, {kMapRight, 175}}};
  canvas.set_colour(kBlack);
  cairo_set_line_width(cr, 1.4);
  std::vector<Point> line;
  // 2001 points put neighbours well under a pixel apart, so a sleeper can sit on the nearest point
  // without visible unevenness.
  for (int i = 0; i <= 2000; ++i) line.push_back(on_curve(kRailway, i / 2000.0));
  // The last stroke left no current point, so the first cairo_line_to acts as a move.
  for (const Point& p : line) cairo_line_to(cr, p.x, p.y);
  cairo_stroke(cr);
  cairo_set_line_width(cr, 1.0);
  double travelled = 0, next_sleeper = 3;
  for (std::size_t i = 1; i < line.size(); ++i) {
    const double dx = line[i].x - line[i - 1].x, dy = line[i].y - line[i - 1].y;
    const double len = std::hypot(dx, dy);
    travelled += len;
    if (travelled < next_sleeper) continue;
    // Counted from where the sleeper was due, not from where it landed, so the small overshoots do
    // not add up.
    next_sleeper += 7;
    // Across the track, 3 pixels to each side.
    const Point n = {-dy / len * 3, dx / len * 3};
    cairo_move_to(cr, line[i].x - n.x, line[i].y - n.y);
    cairo_line_to(cr, line[i].x + n.x, line[i].y + n.y);
  }
  cairo_stroke(cr);
}

// `contains` grows the box by `margin` on all four sides and counts its edges as inside.
struct Box {
  double x, y, w, h;
  bool contains(Point p, double margin) const {
    return p.x >= x - margin && p.x <= x + w + margin && p.y >= y - margin && p.y <= y + h + margin;
  }
};
constexpr Box kLegend = {6, 587, 184, 118};

// Uses the font already selected, with (x, y) as the start of the baseline. The white stroke comes
// first and the fill covers its inner half, which leaves a halo of 1.5 pixels around the letters.
void text_with_halo(const Canvas& canvas, const std::string& text, double x, double y, Rgb colour) {
  cairo_t* cr = canvas.cr();
  cairo_move_to(cr, x, y);
  cairo_text_path(cr, text.c_str());
  canvas.set_colour(kWhite);
  cairo_set_line_width(cr, 3.0);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke_preserve(cr);
  canvas.set_colour(colour);
  cairo_fill(cr);
}

void draw_district_names(const Canvas& canvas, const Font& bold) {
  cairo_t* cr = canvas.cr();
  canvas.use_font(bold, 10);
  for (const District& d : kDistricts) {
    cairo_text_extents_t e;
    cairo_text_extents(cr, d.name, &e);
    // Centred across the seed; the baseline sits 4 pixels lower so that the letters straddle it.
    double x = d.seed.x - e.width / 2, y = d.seed.y + 4;
    // Keeps names at least 6 pixels inside the map's left and right edges.
    x = std::clamp(x, 6.0, kMapRight - e.width - 6);
    text_with_halo(canvas, d.name, x, y, kLabelGrey);
  }
  // The river's name, following its course where it runs straightest.
  const Point a = river_at(0.78), b = river_at(0.86);
  cairo_save(cr);
  cairo_translate(cr, a.x, a.y + 3);
  // The slope between two points on the course stands in for the river's direction, as the text
  // itself is straight.
  cairo_rotate(cr, std::atan2(b.y - a.y, b.x - a.x));
  canvas.set_colour(mix(kRiver, kBlack, 0.5));
  // Set after the transform, so the text starts at the translated point.
  cairo_move_to(cr, 0, 0);
  cairo_show_text(cr, "RIVER HALVERN");
  cairo_restore(cr);
}

// A road's name along `direction`, kept upright, centred `away` from the point `at` on the
// road so that its halo does not cut the road it names.
void road_name(const Canvas& canvas, const std::string& name, Point at, Point direction,
               Point away) {
  cairo_t* cr = canvas.cr();
  double angle = std::atan2(direction.y, direction.x);
  // Angles beyond a quarter turn would put the text upside down, so they are turned by half a
  // circle. At 148 degrees on the ring the direction is about -118 degrees and becomes 62.
  if (angle > std::numbers::pi / 2) angle -= std::numbers::pi;
  if (angle < -std::numbers::pi / 2) angle += std::numbers::pi;
  cairo_text_extents_t e;
  cairo_text_extents(cr, name.c_str(), &e);
  cairo_save(cr);
  cairo_translate(cr, at.x + away.x, at.y + away.y);
  cairo_rotate(cr, angle);
  // Half the advance to the left centres the name; 3.3 down puts the middle of the letters, rather
  // than their baseline, on the point.
  text_with_halo(canvas, name, -e.x_advance / 2, 3.3, kBlack);
  cairo_restore(cr);
}

// The vector must not be zero, as its length is the divisor.
Point scaled(Point v, double length) {
  const double n = std::hypot(v.x, v.y);
  return {v.x / n * length, v.y / n * length};
}

void draw_road_names(const Canvas& canvas, const Font& italic) {
  canvas.use_font(italic, 9);
  constexpr double kGap = 7.5;  // from the road's middle to the name's
  // On the ring's outer side, where the road curves away from the name.
  for (const double degrees : {-38.0, 148.0}) {
    // The angle is the ellipse's parameter: the direction passed on is the derivative of the
    // position, and dividing cosine and sine by the radii gives the outward normal. With y
    // downwards, -38 lies at the upper right and 148 at the lower left.
    const double a = degrees * std::numbers::pi / 180;
    road_name(
        canvas, "Ring Road",
        {kRingCentre.x + kRingRadiusX * std::cos(a), kRingCentre.y + kRingRadiusY * std::sin(a)},
        {-kRingRadiusX * std::sin(a), kRingRadiusY * std::cos(a)},
        scaled({std::cos(a) / kRingRadiusX, std::sin(a) / kRingRadiusY}, kGap));
  }
  // `avenue` is an index into kAvenues, so the two tables must stay in step; `t` is the place on
  // that curve.
  const struct {
    const char* name;
    std::size_t avenue;
    double t;
    double side;  // +1 left of the avenue's direction, -1 right
  } avenues[] = {{"Northgate Road", 0, 0.36, 1},
                 {"Harbour Avenue", 1, 0.55, -1},
                 {"Mill Road", 2, 0.35, 1},
                 {"Hill Street", 3, 0.62, -1}};
  for (const auto& a : avenues) {
    const Curve& c = kAvenues[a.avenue];
    // A second point slightly further on gives the road's direction, so `t` must leave room for
    // the extra 0.01.
    const Point p = on_curve(c, a.t), q = on_curve(c, a.t + 0.01);
    const Point d = {q.x - p.x, q.y - p.y};
    // For a road heading right, d = (1, 0) and a side of 1 gives (0, -1), which is up on screen
    // and so to its left.
    road_name(canvas, a.name, p, d, scaled({d.y * a.side, -d.x * a.side}, kGap));
  }
}

// The white disc beneath leaves a rim of 1.7 pixels that sets the dot off from the roads.
void dot(const Canvas& canvas, Point p, Rgb colour) {
  cairo_t* cr = canvas.cr();
  canvas.set_colour(kWhite);
  cairo_arc(cr, p.x, p.y, 6.0, 0, 2 * std::numbers::pi);
  cairo_fill(cr);
  canvas.set_colour(colour);
  cairo_arc(cr, p.x, p.y, 4.3, 0, 2 * std::numbers::pi);
  cairo_fill(cr);
}

// Throws random points and keeps those that pass every test. It stops at 75 places or after 100000
// tries, so it may return fewer; the caller decides how few are too few.
std::vector<Point> shop_places(Random& random) {
  std::vector<Point> places;
  // Room kept for the box that draw_credit draws later. That one is sized from its text, so a
  // longer title may need a larger area here.
  const Box credit = {420, 0, 210, 44};
  for (int tries = 0; tries < 100000 && places.size() < 75; ++tries) {
    // Pixel centres, so a dot's middle pixel is exactly its colour.
    const Point p = {std::floor(random.uniform(12, kMapRight - 12)) + 0.5,
                     std::floor(random.uniform(12, kHeight - 12)) + 0.5};
    // The margin of 10 is more than a dot's outer radius of 6, so dots stay clear of both boxes.
    if (kLegend.contains(p, 10) || credit.contains(p, 10)) continue;
    // At least 19 pixels from the centre line: the river's widest half takes 12, which leaves 7
    // for a dot of radius 6.
    if (distance_to_river(p) < kRiverWidth / 2 + 9 || in_park(p, 6)) continue;
    bool on_name = false;  // keep district names readable
    for (const District& d : kDistricts) {
      on_name = on_name || (std::abs(p.x - d.seed.x) < 42 && std::abs(p.y - d.seed.y) < 12);
    }
    if (on_name) continue;
    bool crowded = false;
    // Centres 30 pixels apart leave at least 18 between the rims of two dots.
    for (const Point& q : places) crowded = crowded || std::hypot(p.x - q.x, p.y - q.y) < 30;
    if (!crowded) places.push_back(p);
  }
  return places;
}

void draw_legend(const Canvas& canvas, const Font& regular, const Font& bold) {
  cairo_t* cr = canvas.cr();
  canvas.set_colour(kWhite);
  // A white panel first, hiding the streets and roads already drawn beneath it.
  cairo_rectangle(cr, kLegend.x, kLegend.y, kLegend.w, kLegend.h);
  cairo_fill(cr);
  canvas.set_colour(kBlack);
  cairo_set_line_width(cr, 1.0);
  // Half a pixel inwards, so the one-pixel line fills whole pixels instead of blurring across two.
  cairo_rectangle(cr, kLegend.x + 0.5, kLegend.y + 0.5, kLegend.w - 1, kLegend.h - 1);
  cairo_stroke(cr);
  canvas.use_font(bold, 12);
  cairo_move_to(cr, kLegend.x + 10, kLegend.y + 18);
  cairo_show_text(cr, "Legend");
  canvas.use_font(regular, 11);
  // Baselines are 17 apart: the fifth is at 38 + 4 * 17 = 106, inside the box height of 118.
  double y = kLegend.y + 38;
  for (const ShopKind& s : kShops) {
    // The offsets put the centre on a pixel centre, (22.5, 621.5) for the first row, like the dots
    // on the map.
    dot(canvas, {kLegend.x + 16.5, y - 3.5}, s.colour);
    canvas.set_colour(kBlack);
    cairo_move_to(cr, kLegend.x + 28, y);
    cairo_show_text(cr, s.name);
    y += 17;
  }
}

void draw_credit(const Canvas& canvas, const Font& regular, const Font& bold) {
  cairo_t* cr = canvas.cr();
  const std::string title = "Port Halvern road chart";
  const std::string site = "maps.example.org";
  cairo_text_extents_t t, s;
  // Extents depend on the selected font, so each text is measured in its own and the fonts are
  // selected again for drawing.
  canvas.use_font(bold, 13);
  cairo_text_extents(cr, title.c_str(), &t);
  canvas.use_font(regular, 11);
  cairo_text_extents(cr, site.c_str(), &s);
  const double right = kMapRight - 8;
  // The 14 is 8 pixels of space on the left and 6 on the right of the longer text. Rounding up
  // keeps the box's sides on whole pixels.
  const double w = std::ceil(std::max(t.x_advance, s.x_advance)) + 14;
  canvas.set_colour(kWhite);
  cairo_rectangle(cr, right + 6 - w, 4, w, 38);
  cairo_fill(cr);
  canvas.set_colour(kBlack);
  cairo_set_line_width(cr, 1.0);
  cairo_rectangle(cr, right + 6 - w + 0.5, 4.5, w - 1, 37);
  cairo_stroke(cr);
  canvas.use_font(bold, 13);
  cairo_move_to(cr, right - t.x_advance, 20);
  cairo_show_text(cr, title.c_str());
  canvas.use_font(regular, 11);
  cairo_move_to(cr, right - s.x_advance, 35);
  cairo_show_text(cr, site.c_str());
}

// The address reads upwards along the right edge, beside a rule that closes the map.
void draw_contact(const Canvas& canvas, const Font& regular) {
  cairo_t* cr = canvas.cr();
  canvas.set_colour(kWhite);
  // Clears the strip right of the map, where the river's course runs on to x = 640. This has to
  // come after the map is drawn.
  cairo_rectangle(cr, kMapRight, 0, kWidth - kMapRight, kHeight);
  cairo_fill(cr);
  canvas.set_colour(kBlack);
  cairo_set_line_width(cr, 1.0);
  cairo_move_to(cr, kMapRight + 0.5, 0);
  cairo_line_to(cr, kMapRight + 0.5, kHeight);
  cairo_stroke(cr);
  const std::string address = "maps@example.org";
  canvas.use_font(regular, 11);
  cairo_text_extents_t e;
  cairo_text_extents(cr, address.c_str(), &e);
  cairo_save(cr);
  // The text starts half its length below the middle because it runs upwards from here.
  cairo_translate(cr, kWidth - 4, kHeight / 2.0 + e.x_advance / 2);
  cairo_rotate(cr, -std::numbers::pi / 2);
  cairo_move_to(cr, 0, 0);
  cairo_show_text(cr, address.c_str());
  cairo_restore(cr);
}

// Later layers cover earlier ones, so the order of drawing calls matters, and the random source
// must pass through the streets before the shops. All checks come before the file is written.
int run(const std::string& out_path) {
  const Palette palette = make_palette(own_colours());
  const Font regular(dejavu("DejaVuSans.ttf"));
  const Font bold(dejavu("DejaVuSans-Bold.ttf"));
  const Font italic(dejavu("DejaVuSans-Oblique.ttf"));
  Canvas canvas(kWidth, kHeight);
  cairo_t* cr = canvas.cr();
  // Paints every pixel opaque, which the alpha check further down relies on.
  canvas.set_colour(kWhite);
  cairo_paint(cr);

  Random random(20260214);
  canvas.set_colour(kPark);
  for (const Park& k : kParks) park_path(cr, k);
  cairo_fill(cr);
  canvas.set_colour(kRiver);
  river_outline(cr);
  cairo_fill(cr);
  for (std::size_t d = 0; d < std::size(kDistricts); ++d) draw_streets(canvas, d, random);
  draw_railway(canvas);
  draw_arterials(canvas);
  draw_district_names(canvas, bold);
  draw_road_names(canvas, italic);

  const std::vector<Point> places = shop_places(random);
  // Up to 75 are placed; below 60 the run fails rather than produce a sparse chart.
  if (places.size() < 60) {
    throw std::runtime_error("only " + std::to_string(places.size()) + " shops found room");
  }
  for (std::size_t i = 0; i < places.size(); ++i) {
    // With five kinds, the first five shops get 0, 3, 1, 4, 2 and the next five 1, 4, 2, 0, 3.
    // Each group of five holds every kind, and i / 5 shifts the pattern from group to group.
    dot(canvas, places[i], kShops[(i * 3 + i / 5) % std::size(kShops)].colour);
  }
  draw_legend(canvas, regular, bold);
  draw_credit(canvas, regular, bold);
  draw_contact(canvas, regular);

  // Anti-aliasing only ever mixes two of the drawing colours, and the palette holds enough
  // of those mixtures; anything further off means the palette no longer fits the drawing.
  const PaletteMapper mapper(palette, 40);
  IndexedImage image{kWidth, kHeight, {}, {}};
  image.index.reserve(std::size_t{kWidth} * std::size_t{kHeight});
  // Top row first, as IndexedImage expects; the writer turns the rows over.
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // The BMP stores no alpha, so a pixel that is not fully opaque could not be represented.
      if (canvas.alpha_at(x, y) != 255) {
        throw std::runtime_error("pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                                 ") is not opaque");
      }
      image.index.push_back(mapper.index_of(canvas.rgb_at(x, y), x, y));
    }
  }
  // Each shop colour must appear as its own palette entry in at least one pixel, or the legend and
  // the map could not be matched by colour.
  for (const ShopKind& s : kShops) {
    const std::uint8_t i = mapper.exact(s.colour);
    if (std::find(image.index.begin(), image.index.end(), i) == image.index.end()) {
      throw std::runtime_error(std::string(s.name) + " colour is not drawn");
    }
  }
  // Reached once every check has passed, so a rejected drawing leaves an earlier chart in place.
  write_file(out_path, bmp_file(image, palette));
  std::printf("make_chart: %s, %zu shops\n", out_path.c_str(), places.size());
  return 0;
}

}  // namespace
}  // namespace tolvenar::tools

// Returns 2 for a wrong number of arguments and 1 for an error while drawing or writing, so a
// build can tell them apart.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_chart OUTPUT.bmp\n");
    return 2;
  }
  try {
    return tolvenar::tools::run(argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_chart: %s\n", e.what());
    return 1;
  }
}
