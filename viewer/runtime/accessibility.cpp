/*
 * Fixes the order, roles and names of the nodes at construction, and works out state and rectangle
 * afresh from the form at each query. The presentation supplies what the form does not know, the
 * focus and whether the window shows, and then take_changes compares each node with the snapshot
 * from the last call. A change undone between two calls therefore leaves no trace. Entries point
 * into the form's own elements, so the form must outlive the tree.
 */
#include "runtime/accessibility.h"

#include <algorithm>
#include <variant>

namespace tolvenar {

namespace {

AccessibleRole role_of(ElementKind kind) {
  switch (kind) {
    case ElementKind::button:
      return AccessibleRole::push_button;
    case ElementKind::label:
      return AccessibleRole::label;
    case ElementKind::image:
      break;
  }
  return AccessibleRole::image;
}

// A caption's line breaks as one "\n" each, whichever of CR LF, CR or LF the text uses.
std::string with_plain_line_breaks(std::string_view text) {
  std::string plain;
  plain.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      plain += '\n';
      // Takes the LF of a CR LF along with its CR, so "a\r\n\r\nb" becomes "a\n\nb" and keeps its
      // empty line.
      if (i + 1 < text.size() && text[i + 1] == '\n') {
        ++i;
      }
    } else {
      plain += text[i];
    }
  }
  return plain;
}

}  // namespace

std::string accessible_name(const ElementRecord& record) {
  if (!record.accessible_name.empty()) {
    return std::string(record.accessible_name);
  }
  return with_plain_line_breaks(record.caption);
}

AccessibleTree::AccessibleTree(const Form& form) : form_(&form) {
  nodes_.push_back({AccessibleRole::frame, nullptr, std::string(form.record().caption)});
  const std::vector<const Element*> chain = form.focus_chain();
  for (const Element* element : chain) {
    nodes_.push_back({AccessibleRole::push_button, element, accessible_name(element->record())});
  }
  for (const Element& element : form.elements()) {
    // Compares addresses, so both loops must refer to the form's own elements and not to copies. A
    // button without a focus order is missing from the chain and lands here.
    if (std::find(chain.begin(), chain.end(), &element) == chain.end()) {
      nodes_.push_back({role_of(element.kind()), &element, accessible_name(element.record())});
    }
  }
  last_seen_.reserve(nodes_.size());
  // The starting snapshot needs the finished node list. It is taken while the window counts as not
  // showing, so the first set_window_showing(true) later comes out as a change.
  for (std::size_t i = 0; i < nodes_.size(); ++i) {
    last_seen_.push_back(seen_now(i));
  }
}

AccessibleTree::Seen AccessibleTree::seen_now(std::size_t index) const {
  const Entry& entry = nodes_[index];
  const PixelSize client = form_->client_size();
  const PixelRect client_rect{0, 0, client.width, client.height};
  if (entry.element == nullptr) {
    return {{.visible = true, .showing = window_showing_}, client_rect};
  }
  const Element& element = *entry.element;
  const PixelRect rect = form_->pixel_rect(element);
  const bool focusable = entry.role == AccessibleRole::push_button;
  // An image moved wholly outside the client area stays visible but stops showing; the rectangle
  // returned is still the unclipped one.
  return {{.visible = element.visible(),
           .showing = window_showing_ && element.visible() && !empty(intersect(rect, client_rect)),
           .focusable = focusable,
           .focused = focusable && focused_ == &element},
          rect};
}

AccessibleNode AccessibleTree::node(std::size_t index) const {
  const Entry& entry = nodes_[index];
  const Seen seen = seen_now(index);
  AccessibleNode node{.role = entry.role,
                      .name = entry.name,
                      .element = entry.element,
                      .state = seen.state,
                      .rect = seen.rect};
  if (entry.element != nullptr) {
    if (const auto* image = std::get_if<ImageAppearance>(&entry.element->record().appearance)) {
      const int border = border_pixels(image->border);
      node.picture = PixelRect{seen.rect.x + border, seen.rect.y + border, form_->picture().width,
                               form_->picture().height};
    }
  }
  return node;
}

std::size_t AccessibleTree::index_of(const Element& element) const {
  const auto found = std::find_if(nodes_.begin(), nodes_.end(),
                                  [&](const Entry& entry) { return entry.element == &element; });
  // An element that is not in the tree gives size(), which is no valid index for node().
  return static_cast<std::size_t>(found - nodes_.begin());
}

void AccessibleTree::set_focus(const Element* element) { focused_ = element; }

void AccessibleTree::set_window_showing(bool showing) { window_showing_ = showing; }

std::vector<AccessibleChange> AccessibleTree::take_changes() {
  std::vector<AccessibleChange> changes;
  for (std::size_t i = 0; i < nodes_.size(); ++i) {
    const Seen now = seen_now(i);
    Seen& before = last_seen_[i];
    if (now.state == before.state && now.rect == before.rect) {
      continue;
    }
    AccessibleChange change{.node = i, .before = before.state, .after = now.state};
    if (now.rect != before.rect) {
      change.moved_from = before.rect;
    }
    changes.push_back(change);
    before = now;
  }
  // Nodes are compared in index order, so focus going from node 2 back to node 1 lists the gain
  // first; the partition moves it behind the loss and leaves the rest in order.
  std::stable_partition(changes.begin(), changes.end(),
                        [](const AccessibleChange& c) { return !c.focus_gained(); });
  return changes;
}

}  // namespace tolvenar
