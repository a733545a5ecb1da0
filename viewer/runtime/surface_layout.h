// Everything a presentation shows, worked out once for every platform: from the window
// description, the live state, the screen's dpi and the metrics of the fonts the platform
// made, the rectangles to fill, the part of the picture to copy, each line of text with its
// baseline and each button with its caption. A presentation only carries these out.
#pragma once

#include "runtime/form.h"
#include "runtime/text_layout.h"
#include "runtime/units.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tolvenar {

// The buttons' captions, on every platform, in the classic dialog font at 8 pt: it fits the
// narrow buttons with room for the focus rectangle, where the system's message font (9 pt and
// wider on current Windows) runs into it. Each platform knows that font by its own name.
constexpr float kDialogFontPoints = 8.0F;
#ifdef _WIN32
constexpr std::string_view kDialogFontFace = "MS Shell Dlg";
#else
constexpr std::string_view kDialogFontFace = "sans";
#endif

struct CaptionFont {
  std::string_view face = kDialogFontFace;
  float size_points = kDialogFontPoints;
  int pixels = 0;  // the characters' size at the screen's dpi, not the cell's
  friend bool operator==(const CaptionFont&, const CaptionFont&) = default;
};

// Where a platform's push button draws its focus ring, a one-pixel dotted line this many
// pixels in from the button's left and right sides (and as far in from its top as from its
// left, from its bottom as from its right), and how far right a held button moves its
// caption while the ring stays.
struct FocusRing {
  int left_inset_pixels = 0;
  int right_inset_pixels = 0;
  int pressed_shift_pixels = 0;
};

// The width in pixels of the ink of one letter in `font`, as the platform draws it.
using LetterInkWidth = std::function<int(std::string_view letter, const CaptionFont& font)>;

// Where the ink of one letter lies across, as the platform draws it: its first column this
// many pixels right of the pen (left of it when negative), and its width.
struct LetterInk {
  int left_pixels = 0;
  int width_pixels = 0;
};
using LetterInkOf = std::function<LetterInk(std::string_view letter)>;

// What the platform says of a font it made: the lines of a label stand ascent + descent
// apart, with no leading, as the classic text drawing sets them.
struct FontMetrics {
  int ascent_pixels = 0;
  int descent_pixels = 0;
  TextMeasure width_pixels;
};

// The window's own edges around the client area, in pixels.
struct FrameInsets {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  friend bool operator==(const FrameInsets&, const FrameInsets&) = default;
};

// The frame sizes another program claims for the window, in the order the window manager's
// property gives them: left, right, top, bottom. Any program may set that property, so a
// side below 0, or a side or the two sides of an axis together longer than the screen on
// that axis, makes the whole claim nonsense: none.
std::optional<FrameInsets> checked_frame_insets(
    const std::array<std::int64_t, 4>& left_right_top_bottom, PixelSize screen);

// The work area the desktop names, when it is a part of the screen that has room in it; else
// the whole screen.
PixelRect checked_work_area(const PixelRect& claimed, PixelSize screen);

// Where the client area's top-left goes so that the whole window, frame counted, stands
// centred on the work area (halves rounded towards the top-left), the client area always
// inside the work area where it fits.
PixelPoint centred_client_origin(const PixelRect& work_area, PixelSize client,
                                 const FrameInsets& frame);

// Where a window of the size `now` goes that took the place `was` and has grown or shrunk
// (the dpi changed): its centre kept, then moved the least that brings it inside the work
// area; one larger than the work area stands at its
// top-left corner.
PixelPoint recentred_origin(const PixelRect& was, PixelSize now, const PixelRect& work_area);

// The work area a window of `window`'s size (frame counted) is placed on: the checked work
// area where it holds the window, else the whole screen. A work area another program names
// may be any part of the screen, down to a corner too small for the window.
PixelRect usable_work_area(const PixelRect& claimed, PixelSize screen, PixelSize window);

// Where a fresh start puts the client area: centred as centred_client_origin says, except on
// an axis where the client area is larger than the work area: there the window's frame starts
// at the work area's edge, so that its title bar and left border stay where they can be taken.
PixelPoint placed_client_origin(const PixelRect& work_area, PixelSize client,
                                const FrameInsets& frame);

// Where a window whose size follows the dpi goes each time the size changes. While it stands
// where the program put it, where a fresh start at the new size would; once someone else has
// moved it, about the centre they gave it, moved the least that keeps it in the work area (a
// window larger than that at its top-left corner), so that a window that fits again comes
// back there. While the program's requests are recent, the window system may still report
// older ones, or the new size at an older corner, or a place of the window manager's making
// on the way: the window counts as moved only where it stands some time after the program's
// last request, at the size asked for, somewhere else.
class WindowPlace {
 public:
  using Clock = std::chrono::steady_clock;
  // Longer than a window manager takes to carry out a request on a loaded desktop, shorter
  // than a person takes to move a window and change the dpi after it.
  static constexpr auto kSettled = std::chrono::milliseconds(1000);

  // The program put the client area at `client` at the time `at`.
  void asked(const PixelRect& client, Clock::time_point at);
  // Where the program last put the client area, if it has.
  const std::optional<PixelRect>& last_asked() const { return asked_; }

  // Where the client area of the size `next` goes at the time `at`, the client area standing
  // at `now` inside `frame`; `claimed` is the work area the desktop names, `screen` the
  // screen's size.
  PixelPoint next(const PixelRect& now, PixelSize next, const FrameInsets& frame,
                  const PixelRect& claimed, PixelSize screen, Clock::time_point at);

 private:
  bool moved(const PixelRect& now, const FrameInsets& frame, const PixelRect& claimed,
             PixelSize screen, Clock::time_point at) const;

  std::optional<PixelRect> asked_;
  Clock::time_point asked_at_;
  // The centre someone else gave the window, in half pixels, frame counted.
  std::optional<std::array<long long, 2>> kept_centre_twice_;
};

// A label's font at the screen's dpi; the size is the characters', not the cell's.
int label_font_pixels(const LabelAppearance& label, int dots_per_inch);

// Fills `rect` with `colour`, or with the window's background where there is none.
struct FillStep {
  PixelRect rect;
  std::optional<Colour> colour;
};

// Copies the part of the picture that lands on `target`, from (`source_x`, `source_y`).
struct PictureStep {
  PixelRect target;
  int source_x = 0;
  int source_y = 0;
};

// Draws `text` in `label`'s font and `colour`, starting at `x` on `baseline_y`, showing only
// what falls inside `clip`.
struct TextStep {
  const Element* label = nullptr;
  std::string_view text;
  int x = 0;
  int baseline_y = 0;
  Colour colour = 0;
  PixelRect clip;
};

using DrawStep = std::variant<FillStep, PictureStep, TextStep>;

struct ButtonLayout {
  const Element* element = nullptr;
  PixelRect rect;
  std::string caption;  // one letter under another: the buttons are too narrow for it across
  CaptionFont font;
};

// One letter of a stacked caption: the pen's place for it, on its baseline.
struct CaptionLetter {
  std::string_view letter;
  int x = 0;
  int baseline_y = 0;
};

// Where `button`'s caption letters are drawn in the caption font whose lines stand ascent +
// descent apart: each letter's own ink centred across the button (its odd pixel to the left),
// as the fit took it, so that side bearings move no letter nearer the ring; the stack centred
// down the button.
std::vector<CaptionLetter> caption_letters(const ButtonLayout& button, int ascent_pixels,
                                           int descent_pixels, const LetterInkOf& ink);

// The rectangle the focus ring's dotted line runs round, inside a button at `rect`.
PixelRect focus_ring_rect(const PixelRect& rect, const FocusRing& ring);

struct TextLine {
  std::string_view text;
  int x = 0;
  int baseline_y = 0;
};

struct LabelLayout {
  const Element* element = nullptr;
  FontMetrics metrics;
  std::vector<TextLine> lines;  // only those that start inside the label
};

// The metrics of the font the platform made for a label.
using LabelMetrics = std::function<FontMetrics(const Element& label)>;

class SurfaceLayout {
 public:
  // `metrics` is asked once for each label, when the label is first shown: a label hidden at
  // start costs the start nothing, not even its font.
  SurfaceLayout(const Form& form, LabelMetrics metrics);

  // After the form's dpi changed: the buttons again from the form, their captions back at
  // the dialog font's size at the new dpi (to be fitted again), and each label's font asked
  // for again when the label next shows, since the platform made new ones.
  void lay_out_again();

  PixelSize client_size() const { return form_->client_size(); }

  // The buttons in focus order: the order they are made in, which Tab walks.
  const std::vector<ButtonLayout>& buttons() const { return buttons_; }

  // Makes the captions' font smaller than the dialog font's size, as little as it must for
  // the widest letter of every caption, centred in its button, to leave at least one pixel
  // between its ink and the focus ring on each side, held down or not: a letter that reaches
  // the ring merges with its dots. One size for all the buttons, so their captions look alike.
  // `ink_width` is asked at the dialog font's size, then at the size the letters' ink there
  // foretells, and at a smaller one only where that one does not fit: a platform may make,
  // and keep, a font for each size asked. The fit settles on the size it asked for last, or
  // on one pixel, unmeasured, where no size fits.
  void fit_captions(const FocusRing& ring, const LetterInkWidth& ink_width);

  // What the surface shows now, in drawing order, every rectangle inside the client area.
  std::vector<DrawStep> steps() const;

  // The lines `label` is drawn in, laid out the first time it is asked for or shown.
  const LabelLayout& label_layout(const Element& label) const { return laid_out(label); }

 private:
  PixelRect client_rect() const;
  std::vector<ButtonLayout> unfitted_buttons() const;
  const LabelLayout& laid_out(const Element& label) const;
  void add_image_steps(const Element& image, std::vector<DrawStep>& steps) const;
  void add_label_steps(const LabelLayout& label, std::vector<DrawStep>& steps) const;
  void add_fill(const PixelRect& rect, std::optional<Colour> colour,
                std::vector<DrawStep>& steps) const;
  void add_border(const PixelRect& rect, int border, std::vector<DrawStep>& steps) const;

  const Form* form_;
  LabelMetrics metrics_;
  std::vector<ButtonLayout> buttons_;
  mutable std::vector<LabelLayout> labels_;  // those shown so far
};

}  // namespace tolvenar
