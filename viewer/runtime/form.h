// The live window model the handlers work on: Form1 and the elements it owns, built from a
// window description. It knows no toolkit; a presentation reads it to draw and drains the
// damaged areas after each handler to repaint them.
#pragma once

#include "image.h"
#include "runtime/description.h"
#include "runtime/units.h"

#include <string_view>
#include <vector>

namespace tolvenar {

class Form;

class Element {
 public:
  Element(Form& owner, const ElementRecord& record);
  Element(const Element&) = delete;
  Element& operator=(const Element&) = delete;
  Element(Element&&) = default;
  Element& operator=(Element&&) = delete;

  const ElementRecord& record() const { return *record_; }
  std::string_view name() const { return record_->name; }
  ElementKind kind() const { return kind_of(record_->appearance); }

  // Live properties. Top is an image's only; asking another kind raises a run-time error.
  float top() const;
  void set_top(float top_twips);
  bool visible() const { return visible_; }
  void set_visible(bool visible);

  // Where the element stands now, in twips; the top follows set_top.
  TwipsRect rect_twips() const;

 private:
  void require_image(std::string_view property) const;

  Form* owner_;
  const ElementRecord* record_;
  float top_twips_;
  bool visible_;
};

class Form {
 public:
  // `picture` is the image element's picture; the form owns it for its whole life.
  Form(const FormDescription& description, int dots_per_inch, RgbaImage picture);
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  const FormRecord& record() const { return description_->form; }
  int dots_per_inch() const { return dots_per_inch_; }
  PixelSize client_size() const;

  // Takes the screen's new dpi: every pixel rectangle follows from the description and the
  // live properties, which stay in twips. A dpi the program does not support, or the form's
  // own, changes nothing and gives false. The damage not yet taken is dropped: it was measured
  // at the old dpi, and nothing on the surface stays where it was.
  bool set_dots_per_inch(int dots_per_inch);

  // Element access by name; an unknown name raises a run-time error.
  Element& element(std::string_view name);
  const Element& element(std::string_view name) const;
  const std::vector<Element>& elements() const { return elements_; }

  // Buttons in ascending focus order: the order Tab walks.
  std::vector<const Element*> focus_chain() const;

  const RgbaImage& picture() const { return picture_; }

  // Where an element covers the client area now. An image's frame is its converted left
  // and top with the picture's size plus a one-pixel border each side, at every dpi.
  PixelRect pixel_rect(const Element& element) const;

  // Areas of the client area that changed since the last call, in the order the sets
  // happened: each clipped to the client area, and none where a change lay wholly outside
  // it, so that no platform is handed an area it has no pixels for.
  std::vector<PixelRect> take_damage();

 private:
  friend class Element;
  void damage(const PixelRect& rect) { damage_.push_back(rect); }

  const FormDescription* description_;
  int dots_per_inch_;
  RgbaImage picture_;
  std::vector<Element> elements_;
  std::vector<PixelRect> damage_;
};

}  // namespace tolvenar
