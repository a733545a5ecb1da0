#include "form_window.h"

#include "runtime/stage_marks.h"
#include "window_placement.h"

#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <X11/Xlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace tolvenar::fltk {

namespace {

constexpr Fl_Color kBackgroundColour = FL_BACKGROUND_COLOR;

Fl_Color fl_colour(Colour c) {
  return fl_rgb_color(colour_red(c), colour_green(c), colour_blue(c));
}

// Where a button draws its dotted focus ring: just inside the two-pixel bevel on every side,
// which leaves the caption the most room. A held button keeps its caption where it is.
constexpr FocusRing kFocusRing{
    .left_inset_pixels = 2, .right_inset_pixels = 2, .pressed_shift_pixels = 0};

// The ring's dots, every other pixel round `ring`, from its top-left corner.
void draw_focus_dots(const PixelRect& ring) {
  const int right = ring.x + ring.width - 1;
  const int bottom = ring.y + ring.height - 1;
  for (int x = ring.x; x <= right; x += 2) {
    fl_point(x, ring.y);
    fl_point(x, bottom);
  }
  for (int y = ring.y; y <= bottom; y += 2) {
    fl_point(ring.x, y);
    fl_point(right, y);
  }
}

// Rows converted per call: FLTK allocates a buffer the size of each call's area.
constexpr int kUploadRows = 32;

// Rows [first, end) of the picture's RGB straight from its RGBA rows (FLTK skips the fourth
// byte of each pixel): the chart is opaque.
void upload_rows(const RgbaImage& image, const Pixmap& pixmap, int first, int end) {
  fl_begin_offscreen(pixmap.get());
  for (int y = first; y < end; y += kUploadRows) {
    const int rows = std::min(kUploadRows, end - y);
    fl_draw_image(image.pixel(0, y), 0, y, image.width, rows, 4, image.width * 4);
  }
  fl_end_offscreen();
}

// `font` stays with the window, so the measure may hold on to it.
FontMetrics metrics_of(LabelFont& font) {
  font.select();
  return {
      .ascent_pixels = fl_height() - fl_descent(),
      .descent_pixels = fl_descent(),
      .width_pixels = [&font](std::string_view text) {
        font.select();
        return static_cast<int>(std::ceil(fl_width(text.data(), static_cast<int>(text.size()))));
      }};
}

// The Motif hints, which openbox and the other common window managers read for what a
// window may do (functions) and which parts of its frame they draw (decorations).
constexpr long kMotifFunctionsAndDecorations = 1 | 2;
constexpr long kMotifMove = 4;
constexpr long kMotifBorderAndTitle = 2 | 8;
struct MotifBox {
  bool FormRecord::* shown;
  long function;
  long decoration;
};
constexpr std::array kMotifBoxes{
    MotifBox{&FormRecord::control_box, 32, 16},  // close, window menu
    MotifBox{&FormRecord::minimise_box, 8, 32},
    MotifBox{&FormRecord::maximise_box, 16, 64},
};

// Flags, functions, decorations and two fields left unused.
std::array<long, 5> motif_hints(const FormRecord& form) {
  const bool framed = form.border != BorderStyle::none;
  std::array<long, 5> hints{kMotifFunctionsAndDecorations, kMotifMove,
                            framed ? kMotifBorderAndTitle : 0, 0, 0};
  for (const MotifBox& box : kMotifBoxes) {
    if (form.*box.shown) {
      hints[1] |= box.function;
      hints[2] |= framed ? box.decoration : 0;
    }
  }
  return hints;
}

}  // namespace

void style_window(Fl_Window& window, const FormRecord& form) {
  // Neither style can be resized: min = max, so the window manager offers no resize and no
  // maximise to the full screen.
  window.size_range(window.w(), window.h(), window.w(), window.h());
  // Replaces the hints FLTK sets from its own flags, which know nothing of the boxes; the
  // border goes with them.
  const std::array<long, 5> hints = motif_hints(form);
  const Atom property = XInternAtom(fl_display, "_MOTIF_WM_HINTS", False);
  XChangeProperty(fl_display, fl_xid(&window), property, property, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(hints.data()),
                  static_cast<int>(hints.size()));
}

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

FormButton::FormButton(const ButtonLayout& layout, Fl_Font font)
    : Fl_Button(layout.rect.x, layout.rect.y, layout.rect.width, layout.rect.height),
      element_(layout.element),
      caption_(layout.caption) {
  label(caption_.c_str());
  labelfont(font);
  labelsize(layout.font.pixels);
  // No access keys: an '&' in a caption is just a character.
  clear_flag(SHORTCUT_LABEL);
}

void FormButton::set_caption_font(const CaptionFont& font) { labelsize(font.pixels); }

void FormButton::draw() {
  const bool held = value() != 0;
  draw_box(held ? (down_box() != FL_NO_BOX ? down_box() : fl_down(box())) : box(),
           held ? selection_color() : color());
  fl_font(labelfont(), labelsize());
  fl_color(active_r() ? labelcolor() : fl_inactive(labelcolor()));
  const ButtonLayout layout{
      .element = element_, .rect = {x(), y(), w(), h()}, .caption = caption_, .font = {}};
  const std::vector<CaptionLetter> letters = caption_letters(
      layout, fl_height() - fl_descent(), fl_descent(), [](std::string_view letter) {
        int dx = 0;
        int dy = 0;
        int width = 0;
        int height = 0;
        fl_text_extents(letter.data(), static_cast<int>(letter.size()), dx, dy, width, height);
        return LetterInk{.left_pixels = dx, .width_pixels = width};
      });
  fl_push_clip(x(), y(), w(), h());
  for (const CaptionLetter& letter : letters) {
    fl_draw(letter.letter.data(), static_cast<int>(letter.letter.size()), letter.x,
            letter.baseline_y);
  }
  if (Fl::focus() == this && Fl::visible_focus() != 0) {
    fl_color(fl_contrast(FL_BLACK, color()));
    draw_focus_dots(focus_ring_rect(layout.rect, kFocusRing));
  }
  fl_pop_clip();
}

int FormButton::handle(int event) {
  // Fl_Button raises its callback on Space only; a push button takes Return as well.
  if (event == FL_KEYBOARD && Fl::focus() == this &&
      (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter) &&
      (Fl::event_state() & (FL_SHIFT | FL_CTRL | FL_ALT | FL_META)) == 0) {
    do_callback();
    return 1;
  }
  // The toolkit holds a move of the pointer back until the events read with it are handled, so
  // a release read together with the move off the button, or back onto it, comes before it:
  // the button would click where it was let go of outside, or not where it was let go of on
  // it. The release's own place settles it, as a drag there would have.
  if (event == FL_PUSH) {
    pressed_ = Fl_Button::handle(event) != 0;
    return pressed_ ? 1 : 0;
  }
  if (event == FL_RELEASE && pressed_) {
    pressed_ = false;
    Fl_Button::handle(FL_DRAG);
  }
  return Fl_Button::handle(event);
}

FormWindow::FormWindow(const Project& project, Form& form, RuntimeHost& host,
                       const std::vector<RgbaImage>& icons)
    : Fl_Double_Window(form.client_size().width, form.client_size().height),
      project_(&project),
      form_(&form),
      host_(&host),
      caption_slot_(FL_FREE_FONT),
      layout_(form, [this](const Element& label) { return metrics_of(*font_of(label)); }),
      caption_(form.record().caption) {
  label(caption_.c_str());
  xclass("tolvenar");
  make_label_fonts();
  // The captions' face, named now and opened with the first caption measured or drawn.
  caption_slot_ = static_cast<Fl_Font>(FL_FREE_FONT + label_fonts_.size());
  if (!layout_.buttons().empty()) {
    caption_font_name_ = fltk_font_name(std::string(layout_.buttons().front().font.face),
                                        FontSpec{.face = {}, .size_points = 0, .weight = 400});
    Fl::set_font(caption_slot_, caption_font_name_.c_str());
  }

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
  begin();
  for (const ButtonLayout& layout : layout_.buttons()) {
    auto* button = new FormButton(layout, caption_slot_);
    button->callback(button_clicked, this);
    buttons_.push_back(button);
  }
  end();
  callback(window_callback, this);

  // The rows in view at start go to the server now, while the window manager answers the
  // frame probe; the others when they come into view.
  for (const DrawStep& step : layout_.steps()) {
    if (const auto* picture = std::get_if<PictureStep>(&step)) {
      upload_chart_rows(picture->source_y, picture->source_y + picture->target.height);
    }
  }
  mark_stage("uploaded");
}

// A slot of its own for each label, at the form's dpi now.
void FormWindow::make_label_fonts() {
  for (const Element& element : form_->elements()) {
    if (const auto* appearance = std::get_if<LabelAppearance>(&element.record().appearance)) {
      const auto slot = static_cast<Fl_Font>(FL_FREE_FONT + label_fonts_.size());
      label_fonts_.push_back(
          {&element,
           std::make_unique<LabelFont>(slot, appearance->font,
                                       label_font_pixels(*appearance, form_->dots_per_inch()))});
    }
  }
}

// The same fonts at the form's dpi now: FLTK still holds the names of those it has opened.
void FormWindow::size_label_fonts() {
  for (const ElementFont& entry : label_fonts_) {
    if (const auto* appearance = std::get_if<LabelAppearance>(&entry.label->record().appearance)) {
      entry.font->set_pixels(label_font_pixels(*appearance, form_->dots_per_inch()));
    }
  }
}

void FormWindow::change_dpi(double dots_per_inch) {
  if (supported_dots_per_inch(dots_per_inch)) {
    change_dots_per_inch(*form_, layout_, static_cast<int>(std::lround(dots_per_inch)), kFocusRing,
                         *this);
  }
}

int FormWindow::caption_ink_width(std::string_view letter, const CaptionFont& font) {
  fl_font(caption_slot_, font.pixels);
  int dx = 0;
  int dy = 0;
  int width = 0;
  int height = 0;
  fl_text_extents(letter.data(), static_cast<int>(letter.size()), dx, dy, width, height);
  return width;
}

void FormWindow::move_buttons(const std::vector<ButtonLayout>& buttons) {
  for (std::size_t at = 0; at < buttons_.size() && at < buttons.size(); ++at) {
    const PixelRect& r = buttons[at].rect;
    buttons_[at]->resize(r.x, r.y, r.width, r.height);
    buttons_[at]->set_caption_font(buttons[at].font);
  }
}

// The window goes where a fresh start at the new size puts it, or about the centre the person
// gave it (WindowPlace); the size hints (min = max) go first, so that the window manager lets
// it take the new size. The buttons stand where the layout put them already: the window's own
// resize, which would move its children in proportion, leaves them there.
void FormWindow::place_window(PixelSize client) {
  const PixelPoint corner = origin_for_new_size(*this, place_, client);
  const bool toolkit_moves = corner.x != x() || corner.y != y();
  size_range(client.width, client.height, client.width, client.height);
  Fl_Widget* const kept = resizable();
  resizable(nullptr);
  resize(corner.x, corner.y, client.width, client.height);
  if (!toolkit_moves && shown()) {
    // The toolkit asks for a move only where the corner differs from the place the window
    // manager last reported, which may be older than the place it is taking the window to: a
    // minimised window's move is held back until it is restored, and the earlier request of
    // two quick changes may be reported first with its new size at the old corner. The move
    // still pending would then win over this one.
    XMoveWindow(fl_display, fl_xid(this), corner.x, corner.y);
  }
  resizable(kept);
  // A later resize from the window manager starts from the places the buttons have now.
  init_sizes();
  style_window(*this, form_->record());
}

// Nothing on the surface stays where it was.
void FormWindow::repaint_all(const PixelRect& /*client*/, unsigned /*generation*/) { redraw(); }

void FormWindow::open_caption_font() {
  layout_.fit_captions(kFocusRing, [this](std::string_view letter, const CaptionFont& font) {
    return caption_ink_width(letter, font);
  });
  const std::vector<ButtonLayout>& fitted = layout_.buttons();
  for (std::size_t at = 0; at < buttons_.size() && at < fitted.size(); ++at) {
    buttons_[at]->set_caption_font(fitted[at].font);
  }
}

void FormWindow::upload_chart_rows(int first, int end) {
  const RgbaImage& picture = form_->picture();
  if (!chart_) {
    chart_ = Pixmap(picture.width, picture.height);
    chart_first_row_ = chart_end_row_ = first;
  }
  // The rows on the server stay one run, however far the picture moved since.
  if (first < chart_first_row_) {
    upload_rows(picture, chart_, first, chart_first_row_);
    chart_first_row_ = first;
  }
  if (end > chart_end_row_) {
    upload_rows(picture, chart_, chart_end_row_, end);
    chart_end_row_ = end;
  }
}

void FormWindow::show() {
  place_.asked({x(), y(), w(), h()}, WindowPlace::Clock::now());
  Fl_Double_Window::show();
  style_window(*this, form_->record());
}

// Shown again after being minimised: the window manager now carries out the move it held back
// meanwhile, and may report the old place a while yet; that is no one's move of the window.
int FormWindow::handle(int event) {
  if (event == FL_SHOW && place_.last_asked()) {
    place_.asked(*place_.last_asked(), WindowPlace::Clock::now());
  }
  return Fl_Double_Window::handle(event);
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

// The damage comes clipped to the client area.
void FormWindow::repaint(const std::vector<PixelRect>& changed) {
  for (const PixelRect& rect : changed) {
    damage(FL_DAMAGE_USER1, rect.x, rect.y, rect.width, rect.height);
  }
}

void FormWindow::draw() {
  mark_stage("draw_begin");
  // Only a button's own change: the surface behind it is still right in the back buffer.
  if ((damage() & ~FL_DAMAGE_CHILD) != 0) {
    for (const DrawStep& step : layout_.steps()) {
      std::visit([this](const auto& s) { draw_step(s); }, step);
    }
  }
  draw_children();
  mark_stage("draw_end");
  if (after_first_frame_) {
    Fl::add_timeout(0.0, first_frame_drawn, this);
  }
}

void FormWindow::first_frame_drawn(void* window) {
  auto* self = static_cast<FormWindow*>(window);
  std::function<void()> action = std::move(self->after_first_frame_);
  self->after_first_frame_ = nullptr;
  if (action) {
    action();
  }
}

void FormWindow::draw_step(const FillStep& fill) {
  fl_color(fill.colour ? fl_colour(*fill.colour) : kBackgroundColour);
  fl_rectf(fill.rect.x, fill.rect.y, fill.rect.width, fill.rect.height);
}

void FormWindow::draw_step(const PictureStep& picture) {
  const PixelRect& to = picture.target;
  upload_chart_rows(picture.source_y, picture.source_y + to.height);
  fl_copy_offscreen(to.x, to.y, to.width, to.height, chart_.get(), picture.source_x,
                    picture.source_y);
  mark_stage("chart_drawn");
}

LabelFont* FormWindow::font_of(const Element& label) const {
  for (const ElementFont& entry : label_fonts_) {
    if (entry.label == &label) {
      return entry.font.get();
    }
  }
  return nullptr;
}

void FormWindow::draw_step(const TextStep& text) {
  LabelFont* font = font_of(*text.label);
  if (font == nullptr) {
    return;  // text steps come from the labels, each of which has its font
  }
  fl_push_clip(text.clip.x, text.clip.y, text.clip.width, text.clip.height);
  font->select();
  fl_color(fl_colour(text.colour));
  fl_draw(text.text.data(), static_cast<int>(text.text.size()), text.x, text.baseline_y);
  fl_pop_clip();
}

}  // namespace tolvenar::fltk
