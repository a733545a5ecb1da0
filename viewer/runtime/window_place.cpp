#include "runtime/window_place.h"

#include <algorithm>
#include <cstdlib>

namespace tolvenar {

PixelPoint centred_client_origin(const PixelRect& work_area, PixelSize client,
                                 const FrameInsets& frame) {
  const int outer_width = client.width + frame.left + frame.right;
  const int outer_height = client.height + frame.top + frame.bottom;
  // The client area is what the person works in: where the frame leaves it no room, the frame
  // gives way, and a client area larger than the work area starts at its top-left.
  auto inside = [](int origin, int start, int room, int size) {
    return std::max(start, std::min(origin, start + room - size));
  };
  return {inside(work_area.x + (work_area.width - outer_width) / 2 + frame.left, work_area.x,
                 work_area.width, client.width),
          inside(work_area.y + (work_area.height - outer_height) / 2 + frame.top, work_area.y,
                 work_area.height, client.height)};
}

PixelPoint recentred_origin(const PixelRect& was, PixelSize now, const PixelRect& work_area) {
  // In 64 bits: the old place is the window system's word and may lie anywhere.
  auto kept = [](int start, int was_length, int now_length, int work_start, int work_length) {
    const long long grown = static_cast<long long>(was_length) - now_length;
    // An odd change's half pixel away from the old top-left: growing, to the top-left;
    // shrinking, to the bottom-right; so a change and its reverse bring it back.
    const long long centred = start + (grown >= 0 ? (grown + 1) / 2 : -((1 - grown) / 2));
    const long long last = static_cast<long long>(work_start) + work_length - now_length;
    return static_cast<int>(std::max<long long>(work_start, std::min(centred, last)));
  };
  return {kept(was.x, was.width, now.width, work_area.x, work_area.width),
          kept(was.y, was.height, now.height, work_area.y, work_area.height)};
}

std::optional<FrameInsets> checked_frame_insets(
    const std::array<std::int64_t, 4>& left_right_top_bottom, PixelSize screen) {
  const auto [left, right, top, bottom] = left_right_top_bottom;
  auto within = [](std::int64_t side, int screen_pixels) {
    return side >= 0 && side <= screen_pixels;
  };
  // Each side alone, then their sum: a frame wider than the screen frames nothing on it.
  if (!within(left, screen.width) || !within(right, screen.width) || !within(top, screen.height) ||
      !within(bottom, screen.height) || !within(left + right, screen.width) ||
      !within(top + bottom, screen.height)) {
    return std::nullopt;
  }
  return FrameInsets{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right),
                     static_cast<int>(bottom)};
}

PixelRect checked_work_area(const PixelRect& claimed, PixelSize screen) {
  // In 64 bits: the claim's own sums may not fit an int.
  const long long right = static_cast<long long>(claimed.x) + claimed.width;
  const long long bottom = static_cast<long long>(claimed.y) + claimed.height;
  if (claimed.x < 0 || claimed.y < 0 || claimed.width <= 0 || claimed.height <= 0 ||
      right > screen.width || bottom > screen.height) {
    return {0, 0, screen.width, screen.height};
  }
  return claimed;
}

PixelRect usable_work_area(const PixelRect& claimed, PixelSize screen, PixelSize window) {
  const PixelRect work = checked_work_area(claimed, screen);
  if (window.width > work.width || window.height > work.height) {
    return {0, 0, screen.width, screen.height};
  }
  return work;
}

PixelPoint placed_client_origin(const PixelRect& work_area, PixelSize client,
                                const FrameInsets& frame) {
  PixelPoint origin = centred_client_origin(work_area, client, frame);
  if (client.width > work_area.width) {
    origin.x = work_area.x + frame.left;
  }
  if (client.height > work_area.height) {
    origin.y = work_area.y + frame.top;
  }
  return origin;
}

namespace {

PixelSize outer_size(PixelSize client, const FrameInsets& frame) {
  return {client.width + frame.left + frame.right, client.height + frame.top + frame.bottom};
}

bool fits(PixelSize size, const PixelRect& area) {
  return size.width <= area.width && size.height <= area.height;
}

// Halves rounded down, as centring rounds them towards the top-left.
long long half_down(long long twice) { return twice >= 0 ? twice / 2 : -((1 - twice) / 2); }

// The start of a length `length` about the centre `centre_twice`, moved the least that keeps
// it inside [start, start + room); at `start` where it cannot fit.
long long about(long long centre_twice, int length, int start, int room) {
  if (length > room) {
    return start;
  }
  const long long centred = half_down(centre_twice - length);
  return std::max<long long>(
      start, std::min<long long>(centred, static_cast<long long>(start) + room - length));
}

}  // namespace

void WindowPlace::asked(const PixelRect& client, Clock::time_point at) {
  asked_ = client;
  asked_at_ = at;
}

// A window larger than the screen (the window manager may hold it anywhere) or one standing
// where a fresh start puts it is not moved either.
bool WindowPlace::moved(const PixelRect& now, const FrameInsets& frame, const PixelRect& claimed,
                        PixelSize screen, Clock::time_point at) const {
  const PixelSize size{now.width, now.height};
  if (!asked_ || at - asked_at_ < kSettled || size != PixelSize{asked_->width, asked_->height} ||
      (std::abs(now.x - asked_->x) <= 1 && std::abs(now.y - asked_->y) <= 1)) {
    return false;
  }
  const PixelSize outer = outer_size(size, frame);
  const PixelRect work = usable_work_area(claimed, screen, outer);
  if (!fits(outer, work)) {
    return false;
  }
  const PixelPoint fresh = placed_client_origin(work, size, frame);
  return std::abs(now.x - fresh.x) > 1 || std::abs(now.y - fresh.y) > 1;
}

PixelPoint WindowPlace::next(const PixelRect& now, PixelSize next, const FrameInsets& frame,
                             const PixelRect& claimed, PixelSize screen, Clock::time_point at) {
  if (moved(now, frame, claimed, screen, at)) {
    // In 64 bits: the place is the window system's word and may lie anywhere.
    kept_centre_twice_ =
        std::array<long long, 2>{2LL * (now.x - frame.left) + now.width + frame.left + frame.right,
                                 2LL * (now.y - frame.top) + now.height + frame.top + frame.bottom};
  }
  const PixelSize outer = outer_size(next, frame);
  const PixelRect work = usable_work_area(claimed, screen, outer);
  PixelPoint origin;
  if (kept_centre_twice_) {
    origin = {static_cast<int>(about((*kept_centre_twice_)[0], outer.width, work.x, work.width) +
                               frame.left),
              static_cast<int>(about((*kept_centre_twice_)[1], outer.height, work.y, work.height) +
                               frame.top)};
  } else {
    origin = placed_client_origin(work, next, frame);
  }
  asked({origin.x, origin.y, next.width, next.height}, at);
  return origin;
}

}  // namespace tolvenar
