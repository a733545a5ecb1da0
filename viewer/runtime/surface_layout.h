// Everything a presentation shows, worked out once for every platform: from the window
// description, the live state, the screen's dpi and the metrics of the fonts the platform
// made, the rectangles to fill, the part of the picture to copy, each line of text with its
// baseline and each button with its caption. A presentation only carries these out.
#pragma once

#include "runtime/form.h"
#include "runtime/text_layout.h"
#include "runtime/units.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tolvenar {

// The buttons' captions, on every platform, in the classic dialog font at 8 pt: it fits the
// narrow buttons with room for the focus rectangle, where the system's message font (9 pt and
// wider on current Windows) runs into it. Each platform knows that font by its own name,
// which the build gives for the platform it builds for.
constexpr float kDialogFontPoints = 8.0F;
constexpr std::string_view kDialogFontFace = TOLVENAR_DIALOG_FONT_FACE;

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

// What a presentation carries out when the screen's dpi changes under the form. The core
// calls each step once, in this order (change_dots_per_inch), so that every presentation
// follows the same sequence and none can leave a step out.
class DpiChangeSteps {
 public:
  DpiChangeSteps() = default;
  DpiChangeSteps(const DpiChangeSteps&) = delete;
  DpiChangeSteps& operator=(const DpiChangeSteps&) = delete;
  virtual ~DpiChangeSteps() = default;

  // The labels' fonts made again at the form's new dpi: the layout asks their metrics again
  // when each label next shows.
  virtual void size_label_fonts() = 0;
  // The width in pixels of the ink of one letter in `font`, as the platform draws it: asked
  // while the captions are fitted again (LetterInkWidth).
  virtual int caption_ink_width(std::string_view letter, const CaptionFont& font) = 0;
  // Each button to its rectangle, its caption in its font, in focus order.
  virtual void move_buttons(const std::vector<ButtonLayout>& buttons) = 0;
  // The window to the client size of the new dpi, placed as the platform's rule says.
  virtual void place_window(PixelSize client) = 0;
  // Nothing on the surface stays where it was: the whole client area `client` repainted, and
  // every accessible rectangle's new bounds told to the screen reader. `generation` is the
  // layout's after the change.
  virtual void repaint_all(const PixelRect& client, unsigned generation) = 0;
};

class SurfaceLayout;

// Takes the screen's new dpi for `form` and `layout` (which shows that form): the form follows
// it, the layout lays the buttons out again and fits their captions, and `steps` carries out
// the rest. A dpi the program does not support, or the form's own, changes nothing and gives
// false.
bool change_dots_per_inch(Form& form, SurfaceLayout& layout, int dots_per_inch,
                          const FocusRing& ring, DpiChangeSteps& steps);

class SurfaceLayout {
 public:
  // `metrics` is asked once for each label, when the label is first shown: a label hidden at
  // start costs the start nothing, not even its font.
  SurfaceLayout(const Form& form, LabelMetrics metrics);

  PixelSize client_size() const { return form_->client_size(); }

  // One more each time the form is laid out again at another dpi: whoever keeps something
  // measured from the layout (a screen reader's bridge) knows by it that all of it moved.
  unsigned generation() const { return generation_; }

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
  friend bool change_dots_per_inch(Form& form, SurfaceLayout& layout, int dots_per_inch,
                                   const FocusRing& ring, DpiChangeSteps& steps);

  // After the form's dpi changed: the buttons again from the form, their captions back at
  // the dialog font's size at the new dpi (to be fitted again), and each label's font asked
  // for again when the label next shows, since the platform made new ones.
  void lay_out_again();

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
  unsigned generation_ = 0;
};

}  // namespace tolvenar
