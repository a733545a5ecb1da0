#include "form_window.h"

#include "runtime/text_layout.h"

#include "bench_trace.h"

#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

namespace tolvenar::fltk {

namespace {

// FLTK's default label size (14 pixels), the platform's button font at 96 dpi; it follows
// the dpi.
constexpr int kButtonFontPixelsAt96 = 14;
constexpr int kReferenceDotsPerInch = 96;

constexpr Fl_Color kFrameColour = FL_BLACK;
constexpr Fl_Color kBackgroundColour = FL_BACKGROUND_COLOR;

PixelRect intersect(const PixelRect& a, const PixelRect& b) {
  const int left = std::max(a.x, b.x);
  const int top = std::max(a.y, b.y);
  const int right = std::min(a.x + a.width, b.x + b.width);
  const int bottom = std::min(a.y + a.height, b.y + b.height);
  if (right <= left || bottom <= top) {
    return {};
  }
  return {left, top, right - left, bottom - top};
}

bool empty(const PixelRect& r) { return r.width <= 0 || r.height <= 0; }

void fill(const PixelRect& r, const PixelRect& clip) {
  const PixelRect visible = intersect(r, clip);
  if (!empty(visible)) {
    fl_rectf(visible.x, visible.y, visible.width, visible.height);
  }
}

Fl_Color fl_colour(Colour c) {
  return fl_rgb_color(colour_red(c), colour_green(c), colour_blue(c));
}

// Rows converted per call: FLTK allocates a buffer the size of each call's area.
constexpr int kUploadRows = 32;

// The picture's RGB straight from its RGBA rows (FLTK skips the fourth byte of each pixel):
// the chart is opaque.
Pixmap upload(const RgbaImage& image) {
  Pixmap pixmap(image.width, image.height);
  fl_begin_offscreen(pixmap.get());
  for (int y = 0; y < image.height; y += kUploadRows) {
    const int rows = std::min(kUploadRows, image.height - y);
    fl_draw_image(image.pixel(0, y), 0, y, image.width, rows, 4, image.width * 4);
  }
  fl_end_offscreen();
  return pixmap;
}

}  // namespace

Pixmap::Pixmap(int width, int height) : offscreen_(fl_create_offscreen(width, height)) {}

Pixmap::Pixmap(Pixmap&& other) noexcept : offscreen_(other.offscreen_) { other.offscreen_ = 0; }

Pixmap& Pixmap::operator=(Pixmap&& other) noexcept {
  std::swap(offscreen_, other.offscreen_);
  return *this;
}

Pixmap::~Pixmap() {
  if (offscreen_ != 0) {
    fl_delete_offscreen(offscreen_);
  }
}

FormButton::FormButton(const Element& element, const PixelRect& rect, int font_pixels)
    : Fl_Button(rect.x, rect.y, rect.width, rect.height),
      element_(&element),
      caption_(stack_letters(element.record().caption)) {
  // The captions do not fit across the narrow buttons: one letter under another, centred.
  label(caption_.c_str());
  labelsize(font_pixels);
  // No access keys: an '&' in a caption is just a character.
  clear_flag(SHORTCUT_LABEL);
}

int FormButton::handle(int event) {
  // Fl_Button raises its callback on Space only; a push button takes Return as well.
  if (event == FL_KEYBOARD && Fl::focus() == this &&
      (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter) &&
      (Fl::event_state() & (FL_SHIFT | FL_CTRL | FL_ALT | FL_META)) == 0) {
    do_callback();
    return 1;
  }
  return Fl_Button::handle(event);
}

FormWindow::FormWindow(const Project& project, Form& form, RuntimeHost& host, LabelFont label_font,
                       const std::vector<RgbaImage>& icons)
    : Fl_Double_Window(form.client_size().width, form.client_size().height),
      project_(&project),
      form_(&form),
      host_(&host),
      label_font_(label_font),
      caption_(form.record().caption) {
  label(caption_.c_str());
  xclass("tolvenar");
  // A fixed single border: min = max, so the window manager offers no resize or maximise.
  size_range(w(), h(), w(), h());

  std::vector<std::unique_ptr<Fl_RGB_Image>> icon_images;
  std::vector<const Fl_RGB_Image*> icon_list;
  for (const RgbaImage& icon : icons) {
    icon_images.push_back(
        std::make_unique<Fl_RGB_Image>(icon.rgba.data(), icon.width, icon.height, 4));
    icon_list.push_back(icon_images.back().get());
  }
  // FLTK copies the images; the decoded ones need not outlive this call.
  this->icons(icon_list.data(), static_cast<int>(icon_list.size()));

  // Children in focus order: FLTK's Tab and Shift-Tab walk them in that order. The label and
  // the image are no widgets, so they never take the focus or a click.
  const int button_font = static_cast<int>(std::lround(
      static_cast<double>(kButtonFontPixelsAt96) * form.dots_per_inch() / kReferenceDotsPerInch));
  begin();
  for (const Element* element : form.focus_chain()) {
    auto* button = new FormButton(*element, form.pixel_rect(*element), button_font);
    button->callback(button_clicked, this);
    buttons_.push_back(button);
  }
  end();
  callback(window_callback, this);
}

void FormWindow::focus_first_button() {
  if (!buttons_.empty()) {
    buttons_.front()->take_focus();
  }
}

void FormWindow::button_clicked(Fl_Widget* widget, void* window) {
  static_cast<FormWindow*>(window)->click(*static_cast<FormButton*>(widget));
}

void FormWindow::click(const FormButton& button) {
  dispatch_event(*project_, *form_, button.element().name(), Event::click, *host_);
  repaint(form_->take_damage());
}

void FormWindow::window_callback(Fl_Widget* widget, void* /*window*/) {
  // FLTK calls this for Escape too; only the window manager's close ends the program.
  if (Fl::event() == FL_CLOSE) {
    widget->hide();
  }
}

void FormWindow::repaint(const std::vector<PixelRect>& changed) {
  for (const PixelRect& rect : changed) {
    // Clipped first: a frame far above or below the window is no area FLTK could take.
    const PixelRect visible = intersect(rect, client_rect());
    if (!empty(visible)) {
      damage(FL_DAMAGE_USER1, visible.x, visible.y, visible.width, visible.height);
    }
  }
}

PixelRect FormWindow::client_rect() const { return {0, 0, w(), h()}; }

void FormWindow::draw() {
  bench::mark("draw_begin");
  // Only a button's own change: the surface behind it is still right in the back buffer.
  if ((damage() & ~FL_DAMAGE_CHILD) != 0) {
    fl_color(kBackgroundColour);
    fl_rectf(0, 0, w(), h());
    for (const Element& element : form_->elements()) {
      if (element.visible() && element.kind() == ElementKind::image) {
        draw_image(element);
      }
    }
    for (const Element& element : form_->elements()) {
      if (element.visible() && element.kind() == ElementKind::label) {
        draw_label(element);
      }
    }
  }
  draw_children();
  bench::mark("draw_end");
}

void FormWindow::draw_image(const Element& image) {
  const PixelRect frame = form_->pixel_rect(image);
  const PixelRect client = client_rect();
  const bool bordered =
      std::get<ImageAppearance>(image.record().appearance).border != BorderStyle::none;
  const int border = bordered ? 1 : 0;
  if (bordered) {
    fl_color(kFrameColour);
    fill({frame.x, frame.y, frame.width, 1}, client);
    fill({frame.x, frame.y + frame.height - 1, frame.width, 1}, client);
    fill({frame.x, frame.y, 1, frame.height}, client);
    fill({frame.x + frame.width - 1, frame.y, 1, frame.height}, client);
  }
  const RgbaImage& chart = form_->picture();
  const PixelRect picture{frame.x + border, frame.y + border, chart.width, chart.height};
  const PixelRect visible = intersect(picture, client);
  if (empty(visible)) {
    return;
  }
  // Only now is there a drawing context to put the pixels on the server with.
  if (!chart_) {
    chart_ = upload(chart);
  }
  fl_copy_offscreen(visible.x, visible.y, visible.width, visible.height, chart_.get(),
                    visible.x - picture.x, visible.y - picture.y);
  bench::mark("chart_drawn");
}

void FormWindow::draw_label(const Element& label) {
  const auto& appearance = std::get<LabelAppearance>(label.record().appearance);
  const PixelRect rect = form_->pixel_rect(label);
  fl_push_clip(rect.x, rect.y, rect.width, rect.height);
  fl_font(label_font_.fltk_font, label_font_.pixels);
  // Only the glyphs are drawn: whatever lies behind shows through (the background here).
  fl_color(fl_colour(appearance.text_colour));
  auto measure = [](std::string_view text) {
    return static_cast<int>(std::ceil(fl_width(text.data(), static_cast<int>(text.size()))));
  };
  const int wrap_width = appearance.word_wrap ? rect.width : INT_MAX;
  const int line_height = fl_height();
  int baseline = rect.y + line_height - fl_descent();
  for (const std::string_view line : wrap_text(label.record().caption, wrap_width, measure)) {
    if (baseline - line_height >= rect.y + rect.height) {
      break;
    }
    const int width = measure(line);
    int x = rect.x;
    if (appearance.alignment == Alignment::centre) {
      x += (rect.width - width) / 2;
    } else if (appearance.alignment == Alignment::right) {
      x += rect.width - width;
    }
    fl_draw(line.data(), static_cast<int>(line.size()), x, baseline);
    baseline += line_height;
  }
  fl_pop_clip();
}

}  // namespace tolvenar::fltk
