// Where the bench's programs put things in their 96-dpi window, which they all copy from the
// viewer's: one set of numbers, so that the programs compared cannot drift apart.
#pragma once

namespace bench {

inline constexpr int kWindowWidth = 689;
inline constexpr int kWindowHeight = 391;
inline constexpr int kStep = 7;  // DOWN and UP move the chart by this many pixels

struct Rect {
  int x, y, w, h;
  bool contains(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
  int centre_x() const { return x + w / 2; }
  int centre_y() const { return y + h / 2; }
};

// The buttons' places, with their captions.
struct ButtonPlace {
  Rect rect;
  const char* caption;
};
inline constexpr ButtonPlace kUp{{664, 8, 17, 137}, "UP"};
inline constexpr ButtonPlace kNfo{{664, 152, 17, 89}, "NFO"};
inline constexpr ButtonPlace kDown{{664, 248, 17, 137}, "DOWN"};

}  // namespace bench
