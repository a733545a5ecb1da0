// What the bridge asks of the window it speaks for. An interface of its own, though the
// program has one window, so that the bridge and its ATK objects know no FLTK: the FLTK
// side (ScreenReaderAccess) implements it, and nothing of ATK reaches the window's files.
#pragma once

#include "runtime/accessibility.h"

namespace tolvenar::fltk {

class AccessibleWindow {
 public:
  virtual ~AccessibleWindow() = default;
  // Where the client area's top-left corner is on the screen now.
  virtual PixelPoint client_origin_on_screen() const = 0;
  // Gives the keyboard focus to `button`.
  virtual void focus(const Element& button) = 0;
  // Clicks `button` as the mouse does, from FLTK's loop once the current call has returned:
  // the client's request is answered before the handler runs.
  virtual void click(const Element& button) = 0;
  // The lines `label` is drawn in, as the window draws them now.
  virtual const LabelLayout& label_layout(const Element& label) const = 0;
  // The layout's generation (SurfaceLayout::generation): what was measured from it under
  // another generation moved.
  virtual unsigned layout_generation() const = 0;
};

}  // namespace tolvenar::fltk
