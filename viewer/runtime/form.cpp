/*
 * Holds a window's live state in twips and turns it into pixels only when asked, so a new dpi
 * needs no element updated. A setter that changes what shows hands the owning form the pixel areas
 * touched, and take_damage later drains that list. Form and elements keep pointers into the
 * description, which must therefore outlive them.
 */
#include "runtime/form.h"

#include "runtime/runtime_error.h"

#include <algorithm>
#include <string>

namespace tolvenar {

Element::Element(Form& owner, const ElementRecord& record)
    : owner_(&owner),
      record_(&record),
      top_twips_(static_cast<float>(record.top_twips)),
      visible_(record.visible) {}

void Element::require_image(std::string_view property) const {
  if (kind() != ElementKind::image) {
    throw RuntimeError(ErrorNumber::property_not_found,
                       std::string(name()) + " has no property " + std::string(property));
  }
}

float Element::top() const {
  require_image("Top");
  return top_twips_;
}

// The exact value is kept, not the value rounded to pixels: UP then DOWN must come back to
// the same top however the conversion rounds.
void Element::set_top(float top_twips) {
  require_image("Top");
  // Measured before the assignment, because pixel_rect reads the live top; afterwards the area to
  // erase could no longer be worked out.
  const PixelRect before = owner_->pixel_rect(*this);
  top_twips_ = top_twips;
  // A hidden element changes nothing on the screen; it shows at its new place when shown.
  if (visible_) {
    owner_->damage(before);
    owner_->damage(owner_->pixel_rect(*this));
  }
}

void Element::set_visible(bool visible) {
  if (visible == visible_) {
    return;
  }
  visible_ = visible;
  // One rectangle serves both showing and hiding, since pixel_rect takes no account of visibility.
  owner_->damage(owner_->pixel_rect(*this));
}

TwipsRect Element::rect_twips() const {
  return {static_cast<float>(record_->left_twips), top_twips_,
          static_cast<float>(record_->width_twips), static_cast<float>(record_->height_twips)};
}

Form::Form(const FormDescription& description, int dots_per_inch, RgbaImage picture)
    : description_(&description), dots_per_inch_(dots_per_inch), picture_(std::move(picture)) {
  // The elements are created only here, so pointers to them, such as those focus_chain gives, hold
  // as long as the form does.
  elements_.reserve(description.elements.size());
  for (const ElementRecord& record : description.elements) {
    elements_.emplace_back(*this, record);
  }
}

bool Form::set_dots_per_inch(int dots_per_inch) {
  if (dots_per_inch == dots_per_inch_ || !supported_dots_per_inch(dots_per_inch)) {
    return false;
  }
  dots_per_inch_ = dots_per_inch;
  damage_.clear();
  return true;
}

PixelSize Form::client_size() const {
  return {twips_to_pixels(static_cast<float>(record().client_width_twips), dots_per_inch_),
          twips_to_pixels(static_cast<float>(record().client_height_twips), dots_per_inch_)};
}

Element& Form::element(std::string_view name) {
  // The match is exact, case included, and the first of two equal names wins.
  const auto found = std::find_if(elements_.begin(), elements_.end(),
                                  [name](const Element& e) { return e.name() == name; });
  if (found == elements_.end()) {
    throw RuntimeError(ErrorNumber::object_required,
                       "Object required: " + std::string(record().name) + "." + std::string(name));
  }
  return *found;
}

const Element& Form::element(std::string_view name) const {
  // The cast lets both overloads share one search and one error; the other overload modifies
  // nothing itself.
  return const_cast<Form*>(this)->element(name);  // NOLINT(cppcoreguidelines-pro-type-const-cast)
}

std::vector<const Element*> Form::focus_chain() const {
  std::vector<const Element*> chain;
  for (const Element& e : elements_) {
    // A button without a focus order is left out, which also keeps the sort from reading an empty
    // optional. Hidden buttons stay in.
    if (e.kind() == ElementKind::button && e.record().focus_order) {
      chain.push_back(&e);
    }
  }
  // Equal orders keep the description's sequence: 2, 0, 2 becomes 0, then the first 2, then the
  // second.
  std::stable_sort(chain.begin(), chain.end(), [](const Element* a, const Element* b) {
    return *a->record().focus_order < *b->record().focus_order;
  });
  return chain;
}

PixelRect Form::pixel_rect(const Element& element) const {
  PixelRect rect = twips_to_pixels(element.rect_twips(), dots_per_inch_);
  // The record's width and height don't count for an image: a 200 by 100 picture with a border of
  // 1 gives 202 by 102.
  if (const auto* image = std::get_if<ImageAppearance>(&element.record().appearance)) {
    const int border = border_pixels(image->border);
    rect.width = picture_.width + 2 * border;
    rect.height = picture_.height + 2 * border;
  }
  return rect;
}

std::vector<PixelRect> Form::take_damage() {
  const PixelSize client = client_size();
  std::vector<PixelRect> taken;
  for (const PixelRect& rect : damage_) {
    // An area from y -20 with height 50 comes out as y 0, height 30. Overlapping areas are not
    // merged.
    const PixelRect visible = intersect(rect, {0, 0, client.width, client.height});
    if (!empty(visible)) {
      taken.push_back(visible);
    }
  }
  damage_.clear();
  return taken;
}

}  // namespace tolvenar
