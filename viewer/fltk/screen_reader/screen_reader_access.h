// The window on the session's accessibility bus, where there is one: looked for once the
// first frame is on the screen, and the bridge loaded only when the bus answers. Without a
// bus the program loads, starts and prints nothing of it.
#pragma once

#include "accessible_window.h"
#include "runtime/accessibility.h"
#include "runtime/form.h"

#include <memory>
#include <optional>
#include <string>

class Fl_Window;

namespace tolvenar::fltk {

// Only named here, so that neither ATK's headers nor the bus's reach the files that start
// the window: they are this folder's alone.
class AtkBridge;
struct AtkLibrary;
class BackgroundConnection;
class BusProbe;
class FormButton;
class FormWindow;
class GlibLoop;

class ScreenReaderAccess : public AccessibleWindow {
 public:
  ScreenReaderAccess(Form& form, FormWindow& window);
  ScreenReaderAccess(const ScreenReaderAccess&) = delete;
  ScreenReaderAccess& operator=(const ScreenReaderAccess&) = delete;
  ~ScreenReaderAccess() override;

  // Looks for the bus; called once, when the first frame has been drawn.
  void start();

  PixelPoint client_origin_on_screen() const override;
  void focus(const Element& button) override;
  void click(const Element& button) override;
  const LabelLayout& label_layout(const Element& label) const override;
  unsigned layout_generation() const override;

 private:
  void bus_answered(const std::string& address);
  void connected(const AtkLibrary& atk);
  static int dispatch(int event, Fl_Window* window);
  // Brings the tree up to date with the window and tells the bus what changed.
  void publish();
  static void before_wait(void* self);
  static void clicked(void* button);
  FormButton* button_of(const Element& element) const;

  Form* form_;
  FormWindow* window_;
  std::unique_ptr<BusProbe> probe_;
  std::unique_ptr<BackgroundConnection> connection_;
  std::optional<AccessibleTree> tree_;
  std::unique_ptr<GlibLoop> loop_;
  std::unique_ptr<AtkBridge> bridge_;
};

}  // namespace tolvenar::fltk
