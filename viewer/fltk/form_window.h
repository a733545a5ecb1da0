// Form1 on the screen: an FLTK double-buffered window that draws what the surface layout
// says straight onto its surface and carries the buttons as widgets above them.
#pragma once

#include "label_font.h"
#include "runtime/form.h"
#include "runtime/project.h"
#include "runtime/runtime.h"
#include "runtime/surface_layout.h"
#include "runtime/window_place.h"

#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/x.H>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tolvenar::fltk {

// A push button of the form: the mouse, Space or Return raises its Click. It draws its own
// caption and focus ring, where the layout puts them, so that the letters are as large as
// the ring leaves room for and stand clear of it.
class FormButton : public Fl_Button {
 public:
  // In `font`, the slot that holds the layout's caption face.
  FormButton(const ButtonLayout& layout, Fl_Font font);
  const Element& element() const { return *element_; }
  int handle(int event) override;
  // The caption at the size the layout fitted it to.
  void set_caption_font(const CaptionFont& font);

 protected:
  void draw() override;

 private:
  const Element* element_;
  std::string caption_;   // one letter a line; FLTK keeps only a pointer to the label
  bool pressed_ = false;  // the mouse pressed this button and has not let go since
};

// A server-side pixmap, freed with its owner.
class Pixmap {
 public:
  Pixmap() = default;
  Pixmap(int width, int height);
  Pixmap(Pixmap&& other) noexcept;
  Pixmap& operator=(Pixmap&& other) noexcept;
  Pixmap(const Pixmap&) = delete;
  Pixmap& operator=(const Pixmap&) = delete;
  ~Pixmap();

  Fl_Offscreen get() const { return offscreen_; }
  explicit operator bool() const { return offscreen_ != 0; }

 private:
  Fl_Offscreen offscreen_ = 0;
};

// The form record's border and boxes as FLTK and the window manager take them; the window
// must be shown, since the boxes go on its X window.
void style_window(Fl_Window& window, const FormRecord& form);

class FormWindow : public Fl_Double_Window, private DpiChangeSteps {
 public:
  FormWindow(const Project& project, Form& form, RuntimeHost& host,
             const std::vector<RgbaImage>& icons);
  FormWindow(const FormWindow&) = delete;
  FormWindow& operator=(const FormWindow&) = delete;

  // Shows the window styled as the form record says.
  void show() override;
  int handle(int event) override;

  // Gives the keyboard focus to the first button in focus order.
  void focus_first_button();

  // Opens the buttons' font, and with it most of fontconfig's start-up, and sizes the
  // captions as the layout fits them inside the focus ring: called while the window manager
  // maps the window, it is ready when the first paint comes.
  void open_caption_font();

  void draw() override;

  // The desktop's dpi changed: laid out again from the core at it, if the form takes it (a dpi
  // it does not support leaves the window as it is), with its centre where it was, inside the
  // work area, and drawn again whole.
  void change_dpi(double dots_per_inch);

  // What the window draws, as the core laid it out.
  const SurfaceLayout& layout() const { return layout_; }

  // Runs `action` once, from FLTK's loop, after the window's first frame is drawn.
  void after_first_frame(std::function<void()> action) { after_first_frame_ = std::move(action); }

 private:
  static void first_frame_drawn(void* window);
  static void button_clicked(Fl_Widget* widget, void* window);
  static void window_callback(Fl_Widget* widget, void* window);
  void click(const FormButton& button);
  void repaint(const std::vector<PixelRect>& changed);
  void upload_chart_rows(int first, int end);

  void draw_step(const FillStep& fill);
  void draw_step(const PictureStep& picture);
  void draw_step(const TextStep& text);
  LabelFont* font_of(const Element& label) const;
  void make_label_fonts();

  // The window's part of a dpi change, in the order the core takes it.
  void size_label_fonts() override;
  int caption_ink_width(std::string_view letter, const CaptionFont& font) override;
  void move_buttons(const std::vector<ButtonLayout>& buttons) override;
  void place_window(PixelSize client) override;
  void repaint_all(const PixelRect& client, unsigned generation) override;

  const Project* project_;
  Form* form_;
  RuntimeHost* host_;
  // A font slot of its own for each label, made once: FLTK's table grows as slots are set,
  // and keeps pointers to the fonts' names.
  struct ElementFont {
    const Element* label;
    std::unique_ptr<LabelFont> font;
  };
  std::vector<ElementFont> label_fonts_;
  Fl_Font caption_slot_;
  std::string caption_font_name_;  // FLTK keeps only a pointer to it
  SurfaceLayout layout_;
  std::string caption_;
  // The chart on the X server, every row put there once, the first time it is in view; a
  // paint is a copy there, and the program keeps no second copy of its pixels.
  Pixmap chart_;
  int chart_first_row_ = 0;  // the rows on the server: [first, end)
  int chart_end_row_ = 0;
  std::vector<FormButton*> buttons_;  // owned by the window, as FLTK children are
  WindowPlace place_;
  std::function<void()> after_first_frame_;
};

}  // namespace tolvenar::fltk
