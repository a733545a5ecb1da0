#include "runtime/surface_layout.h"

#include <algorithm>
#include <climits>
#include <utility>

namespace tolvenar {

namespace {

constexpr Colour kFrameColour = 0x000000;  // black

// Text wider than `rect` leaves a negative gap, so right and centred text then starts left of it
// and is cut by the clip. Centring 21 pixels in a rectangle at x 10, 50 wide: 10 + 29 / 2 = 24.
int aligned_x(const PixelRect& rect, Alignment alignment, int width_pixels) {
  switch (alignment) {
    case Alignment::left:
      break;
    case Alignment::right:
      return rect.x + rect.width - width_pixels;
    case Alignment::centre:
      return rect.x + (rect.width - width_pixels) / 2;
  }
  return rect.x;
}

// Inside the label's border, where its text goes.
PixelRect text_area(const PixelRect& rect, const LabelAppearance& appearance) {
  const int border = border_pixels(appearance.border);
  return {rect.x + border, rect.y + border, rect.width - 2 * border, rect.height - 2 * border};
}

std::vector<TextLine> lay_out_lines(const Element& label, const LabelAppearance& appearance,
                                    const PixelRect& rect, const FontMetrics& metrics) {
  // No line can measure wider than INT_MAX, so without word wrap only the caption's own line
  // breaks start a new line.
  const int wrap_width = appearance.word_wrap ? rect.width : INT_MAX;
  const int pitch = metrics.ascent_pixels + metrics.descent_pixels;
  std::vector<TextLine> lines;
  int top = rect.y;
  for (const std::string_view text :
       wrap_text(label.record().caption, wrap_width, metrics.width_pixels)) {
    // A line that starts inside but ends below is kept and cut by the clip: height 30 and pitch 13
    // give tops 0, 13 and 26.
    if (top >= rect.y + rect.height) {
      break;
    }
    lines.push_back({text, aligned_x(rect, appearance.alignment, metrics.width_pixels(text)),
                     top + metrics.ascent_pixels});
    top += pitch;
  }
  return lines;
}

}  // namespace

int label_font_pixels(const LabelAppearance& label, int dots_per_inch) {
  return points_to_pixels(label.font.size_points, dots_per_inch);
}

SurfaceLayout::SurfaceLayout(const Form& form, LabelMetrics metrics)
    : form_(&form), metrics_(std::move(metrics)), buttons_(unfitted_buttons()) {}

std::vector<ButtonLayout> SurfaceLayout::unfitted_buttons() const {
  const CaptionFont font{.pixels = points_to_pixels(kDialogFontPoints, form_->dots_per_inch())};
  std::vector<ButtonLayout> buttons;
  for (const Element* button : form_->focus_chain()) {
    buttons.push_back(
        {button, form_->pixel_rect(*button), stack_letters(button->record().caption), font});
  }
  return buttons;
}

void SurfaceLayout::lay_out_again() {
  buttons_ = unfitted_buttons();
  labels_.clear();
  ++generation_;
}

bool change_dots_per_inch(Form& form, SurfaceLayout& layout, int dots_per_inch,
                          const FocusRing& ring, DpiChangeSteps& steps) {
  if (!form.set_dots_per_inch(dots_per_inch)) {
    return false;
  }
  steps.size_label_fonts();
  layout.lay_out_again();
  layout.fit_captions(ring, [&steps](std::string_view letter, const CaptionFont& font) {
    return steps.caption_ink_width(letter, font);
  });
  steps.move_buttons(layout.buttons());
  steps.place_window(form.client_size());
  steps.repaint_all(layout.client_rect(), layout.generation());
  return true;
}

namespace {

// Ink `ink_pixels` wide centred in a button `width` wide has a clear pixel on each side
// inside the ring, and keeps it when held moves it right. Where an odd pixel goes, and a
// glyph's side bearings, are the platform's: the ink may start at either of the two places
// centring gives, and must clear the ring from both.
bool clears_ring(int ink_pixels, int width, const FocusRing& ring) {
  const int leftmost = (width - ink_pixels) / 2;
  const int rightmost = (width - ink_pixels + 1) / 2;
  const int first_clear = ring.left_inset_pixels + 2;  // past the ring's line and one more
  const int end_clear = width - ring.right_inset_pixels - 2;
  return leftmost >= first_clear && rightmost + ink_pixels + ring.pressed_shift_pixels <= end_clear;
}

// The widest ink that clears the ring in a button `width` wide, 0 when none does. Wider ink
// only ever starts further left and ends further right, so every narrower ink clears it too.
int widest_clear_ink(int width, const FocusRing& ring) {
  int ink = std::max(width, 0);
  while (ink > 0 && !clears_ring(ink, width, ring)) {
    --ink;
  }
  return ink;
}

}  // namespace

void SurfaceLayout::fit_captions(const FocusRing& ring, const LetterInkWidth& ink_width) {
  if (buttons_.empty()) {
    return;
  }
  CaptionFont font = buttons_.front().font;
  // Each letter of each stacked caption, one a line, with the width of its button.
  auto for_each_letter = [this](auto&& visit) {
    for (const ButtonLayout& button : buttons_) {
      const std::string_view caption = button.caption;
      for (std::size_t at = 0; at <= caption.size();) {
        const std::size_t end = std::min(caption.find('\n', at), caption.size());
        if (end > at && !visit(caption.substr(at, end - at), button.rect.width)) {
          return false;
        }
        at = end + 1;
      }
    }
    return true;
  };
  auto fits = [&] {
    return for_each_letter([&](std::string_view letter, int width) {
      return clears_ring(ink_width(letter, font), width, ring);
    });
  };
  // A platform makes a font for every size asked of it, and may keep each one for good: so
  // every letter is measured once at the dialog font's size, and from the letter that needs
  // the most shrinking, the next size to try is foretold, ink growing in step with the size.
  // A measured width is the true one rounded, so the foretelling takes each letter half a
  // pixel narrower than measured and the room half a pixel wider: any size above the one
  // foretold would not fit either, and the fit lands where stepping down a pixel at a time
  // would, for every font whose letters keep at least their share of the ink when smaller.
  const int design_pixels = font.pixels;
  bool all_clear = true;
  int foretold = design_pixels - 1;
  for_each_letter([&](std::string_view letter, int width) {
    const int ink = ink_width(letter, font);
    if (clears_ring(ink, width, ring)) {
      return true;
    }
    all_clear = false;
    // The largest size s with (ink - 1/2) * s / design < room + 1/2, in whole numbers.
    const long long room = widest_clear_ink(width, ring);
    const long long below = (2 * room + 1) * design_pixels - 1;
    foretold = static_cast<int>(std::min<long long>(foretold, below / (2LL * ink - 1)));
    return true;
  });
  if (!all_clear) {
    // Never below one pixel: a caption that fits at no size still shows.
    font.pixels = std::max(foretold, 1);
    while (font.pixels > 1 && !fits()) {
      --font.pixels;
    }
  }
  for (ButtonLayout& button : buttons_) {
    button.font = font;
  }
}

std::vector<CaptionLetter> caption_letters(const ButtonLayout& button, int ascent_pixels,
                                           int descent_pixels, const LetterInkOf& ink) {
  std::vector<std::string_view> letters;
  const std::string_view caption = button.caption;
  for (std::size_t at = 0; at <= caption.size();) {
    const std::size_t end = std::min(caption.find('\n', at), caption.size());
    letters.push_back(caption.substr(at, end - at));
    at = end + 1;
  }
  const PixelRect& rect = button.rect;
  const int pitch = ascent_pixels + descent_pixels;
  const int count = static_cast<int>(letters.size());
  const int top = rect.y + (rect.height - count * pitch) / 2;
  std::vector<CaptionLetter> placed;
  for (int line = 0; line < count; ++line) {
    const std::string_view letter = letters[static_cast<std::size_t>(line)];
    if (letter.empty()) {
      continue;
    }
    const LetterInk measured = ink(letter);
    placed.push_back({letter,
                      rect.x + (rect.width - measured.width_pixels) / 2 - measured.left_pixels,
                      top + line * pitch + ascent_pixels});
  }
  return placed;
}

PixelRect focus_ring_rect(const PixelRect& rect, const FocusRing& ring) {
  return {rect.x + ring.left_inset_pixels, rect.y + ring.left_inset_pixels,
          rect.width - ring.left_inset_pixels - ring.right_inset_pixels,
          rect.height - ring.left_inset_pixels - ring.right_inset_pixels};
}

// Looks the label up by its address and lays it out on a miss. Entries are never redone, so
// caption and place count as fixed once the label has been shown. The reference lasts only until
// another label is added, since the vector may then move its entries; steps uses it up before
// that.
const LabelLayout& SurfaceLayout::laid_out(const Element& label) const {
  for (const LabelLayout& done : labels_) {
    if (done.element == &label) {
      return done;
    }
  }
  const auto& appearance = std::get<LabelAppearance>(label.record().appearance);
  FontMetrics font = metrics_(label);
  std::vector<TextLine> lines =
      lay_out_lines(label, appearance, text_area(form_->pixel_rect(label), appearance), font);
  return labels_.emplace_back(LabelLayout{&label, std::move(font), std::move(lines)});
}

std::vector<DrawStep> SurfaceLayout::steps() const {
  std::vector<DrawStep> steps;
  steps.emplace_back(FillStep{client_rect(), std::nullopt});
  // The pictures first: a label over a picture stays readable.
  for (const Element& element : form_->elements()) {
    if (element.visible() && element.kind() == ElementKind::image) {
      add_image_steps(element, steps);
    }
  }
  for (const Element& element : form_->elements()) {
    if (element.visible() && element.kind() == ElementKind::label) {
      add_label_steps(laid_out(element), steps);
    }
  }
  return steps;
}

PixelRect SurfaceLayout::client_rect() const {
  const PixelSize client = client_size();
  return {0, 0, client.width, client.height};
}

void SurfaceLayout::add_fill(const PixelRect& rect, std::optional<Colour> colour,
                             std::vector<DrawStep>& steps) const {
  // Clipped here: a frame far above or below the window is no area a platform could take.
  const PixelRect visible = intersect(rect, client_rect());
  if (!empty(visible)) {
    steps.emplace_back(FillStep{visible, colour});
  }
}

// Four strips inside `rect`, overlapping in the corners. Each is clipped on its own: clipping the
// rectangle first would draw a side along the window's edge where the frame really runs on
// outside.
void SurfaceLayout::add_border(const PixelRect& rect, int border,
                               std::vector<DrawStep>& steps) const {
  if (border == 0) {
    return;
  }
  add_fill({rect.x, rect.y, rect.width, border}, kFrameColour, steps);
  add_fill({rect.x, rect.y + rect.height - border, rect.width, border}, kFrameColour, steps);
  add_fill({rect.x, rect.y, border, rect.height}, kFrameColour, steps);
  add_fill({rect.x + rect.width - border, rect.y, border, rect.height}, kFrameColour, steps);
}

void SurfaceLayout::add_image_steps(const Element& image, std::vector<DrawStep>& steps) const {
  const PixelRect frame = form_->pixel_rect(image);
  const int border = border_pixels(std::get<ImageAppearance>(image.record().appearance).border);
  add_border(frame, border, steps);
  const RgbaImage& picture = form_->picture();
  const PixelRect placed{frame.x + border, frame.y + border, picture.width, picture.height};
  const PixelRect visible = intersect(placed, client_rect());
  if (!empty(visible)) {
    // What is cut off at the left or top becomes the source offset: a picture placed at y -40 is
    // visible from 0, so copying starts at its row 40.
    steps.emplace_back(PictureStep{visible, visible.x - placed.x, visible.y - placed.y});
  }
}

void SurfaceLayout::add_label_steps(const LabelLayout& label, std::vector<DrawStep>& steps) const {
  const auto& appearance = std::get<LabelAppearance>(label.element->record().appearance);
  const PixelRect rect = form_->pixel_rect(*label.element);
  if (!appearance.transparent_background) {
    add_fill(rect, std::nullopt, steps);
  }
  add_border(rect, border_pixels(appearance.border), steps);
  const PixelRect inside = text_area(rect, appearance);
  const FontMetrics& metrics = label.metrics;
  // Rules drawn by the layout rather than the font, so that they sit alike everywhere.
  const int rule = std::max(1, (metrics.ascent_pixels + metrics.descent_pixels) / 20);
  for (const TextLine& line : label.lines) {
    steps.emplace_back(TextStep{label.element, line.text, line.x, line.baseline_y,
                                appearance.text_colour, inside});
    const int width = metrics.width_pixels(line.text);
    auto add_rule = [&](int top) {
      const PixelRect visible = intersect({line.x, top, width, rule}, inside);
      if (!empty(visible)) {
        steps.emplace_back(FillStep{visible, appearance.text_colour});
      }
    };
    // With ascent 32 and descent 8 the rule is 40 / 20 = 2 pixels thick; the underline starts 2
    // below the baseline and the strikethrough 32 / 3 = 10 above it.
    if (appearance.font.underline) {
      add_rule(line.baseline_y + rule);
    }
    if (appearance.font.strikethrough) {
      add_rule(line.baseline_y - metrics.ascent_pixels / 3);
    }
  }
}

}  // namespace tolvenar
