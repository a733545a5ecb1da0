// Form1 on the screen: one top-level window of our own class whose surface shows what the
// surface layout says, with the buttons as BUTTON controls above them that it draws itself.
#pragma once

#include "accessible.h"
#include "gdi.h"
#include "runtime/accessibility.h"
#include "runtime/form.h"
#include "runtime/project.h"
#include "runtime/runtime.h"
#include "runtime/surface_layout.h"

#include <windows.h>

#include <optional>
#include <vector>

namespace tolvenar::win32 {

// The form record's border and boxes as window style bits.
DWORD window_style(const FormRecord& form);

class FormWindow {
 public:
  // Creates the window, hidden, centred on the work area, with its buttons.
  FormWindow(const Project& project, Form& form, RuntimeHost& host, HINSTANCE instance);
  FormWindow(const FormWindow&) = delete;
  FormWindow& operator=(const FormWindow&) = delete;
  ~FormWindow();

  HWND handle() const { return window_; }

  // A label's font at the window's dpi: made again when the dpi changes.
  struct LabelFont {
    const Element* element;
    Font font;
  };

  // Shows the window in the normal state with the focus on the first button in focus order.
  void show();

 private:
  class DpiSteps;
  struct Button {
    const Element* element;
    HWND control;
    int id;
  };

  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  // Put before the standard one of each button: what it answers to a screen reader, and
  // where the focus is.
  static LRESULT CALLBACK button_procedure(HWND control, UINT message, WPARAM wparam,
                                           LPARAM lparam);

  void OnPaint();
  void OnCommand(int id, int notification);
  void OnActivate(int state, bool minimised);
  void OnSetFocus();
  void OnNextDlgCtl(WPARAM wparam, LPARAM lparam);
  LRESULT OnGetDefId() const;
  void OnDestroy();
  LRESULT OnGetObject(WPARAM wparam, LPARAM lparam, const Button* button);
  void OnButtonFocus(const Button& button, bool gained);
  void OnWindowPosChanged();
  void OnDefaultAction(std::size_t node);
  void OnDpiChanged(WPARAM wparam, LPARAM lparam);
  bool OnNcCalcSize(WPARAM wparam, LPARAM lparam) const;
  void OnDrawItem(const DRAWITEMSTRUCT& item) const;

  // False when the form refused the dpi or already had it: then nothing changed.
  bool change_dpi(int dots_per_inch, const RECT* suggested);
  // Gives the window the form's client size at its dpi, about the centre of `from`.
  void take_client_size(const RECT& from);
  void place(const RECT& from, PixelSize size);
  // Fits the captions into the buttons as they are laid out now; their font.
  Font fitted_caption_font();

  void create_buttons(HINSTANCE instance);
  void click(const Element& button);
  void publish_accessibility();
  void make_default(const Button& focused);
  const Button* button_of(HWND control) const;
  void repaint(const std::vector<PixelRect>& changed);
  void draw_step(HDC dc, const FillStep& fill) const;
  void draw_step(HDC dc, const PictureStep& picture) const;
  void draw_step(HDC dc, const TextStep& text) const;
  HFONT font_of(const Element& label) const;
  const Button* button_with_focus() const;

  const Project* project_;
  Form* form_;
  RuntimeHost* host_;
  ThreadHook posted_dpi_filter_;  // before the window: nothing can be posted to it earlier
  HWND window_ = nullptr;
  HWND focus_ = nullptr;                // the child to give the focus back to on activation
  HWND default_button_ = nullptr;       // the control drawn as the default button
  std::vector<LabelFont> label_fonts_;  // made again when the dpi changes
  SurfaceLayout layout_;                // measured with the label fonts, so made after them
  Font button_font_;                    // the captions', as the layout fitted them
  std::vector<Button> buttons_;         // in focus order; the window destroys the controls
  Bitmap chart_;                        // the picture as a top-down 32-bit DIB section
  AccessibleTree tree_;
  std::optional<WindowAccessibility> accessibility_;  // made once the window is there
};

}  // namespace tolvenar::win32
