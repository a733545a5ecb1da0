/*
 * Turns the form into a flat list of accessible nodes and reports how they differ from one call to
 * the next. The constructor fixes the nodes and takes a first snapshot; set_focus and
 * set_window_showing then only store a value, and take_changes compares the present with the
 * snapshot, returns the differences and keeps the present as the new snapshot. News of what was
 * shown or moved travels as the description of the focused button. Focus and showing must be set
 * before take_changes, or their change waits for the next call.
 */
#include "runtime/accessibility.h"

#include "runtime/text_layout.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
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

// A text read out as one message: each line that has something on it, one line break
// between them, so that a blank line is no pause of its own.
std::string without_blank_lines(std::string_view text) {
  std::string said;
  std::size_t at = 0;
  // At `at == size` the search finds nothing and the empty rest is skipped; the step past `end`
  // then ends the loop. "a\n\nb" becomes "a\nb".
  while (at <= text.size()) {
    std::size_t end = text.find('\n', at);
    end = end == std::string_view::npos ? text.size() : end;
    if (end > at) {
      if (!said.empty()) {
        said += '\n';
      }
      said += text.substr(at, end - at);
    }
    at = end + 1;
  }
  return said;
}

// The part of an image in view, as the start of a sentence.
std::string capitalised(std::string text) {
  if (!text.empty() && text.front() >= 'a' && text.front() <= 'z') {
    text.front() = static_cast<char>(text.front() - 'a' + 'A');
  }
  return text;
}

}  // namespace

std::string picture_in_view(const Form& form, const Element& image) {
  const int border =
      std::holds_alternative<ImageAppearance>(image.record().appearance)
          ? border_pixels(std::get<ImageAppearance>(image.record().appearance).border)
          : 0;
  const PixelRect frame = form.pixel_rect(image);
  // Widened to 64 bits, so that neither adding the border nor negating a top far off the screen
  // can overflow an int.
  const std::int64_t top = std::int64_t{frame.y} + border;
  const std::int64_t rows = form.picture().height;
  const std::int64_t client = form.client_size().height;
  // Rows counted from 1, as a person counts them.
  const std::int64_t first = std::max<std::int64_t>(0, -top);
  // With the picture's top at -49, 700 rows and a client height of 390, `first` is 49 and `last`
  // is min(700, 439), which reads "rows 50 to 439 of 700 in view".
  const std::int64_t last = std::min<std::int64_t>(rows, client - top);
  if (first >= last) {
    return top + rows <= 0 ? "out of the window, above it" : "out of the window, below it";
  }
  return "rows " + std::to_string(first + 1) + " to " + std::to_string(last) + " of " +
         std::to_string(rows) + " in view";
}

std::string accessible_name(const ElementRecord& record) {
  if (!record.accessible_name.empty()) {
    return std::string(record.accessible_name);
  }
  return with_plain_line_breaks(record.caption);
}

// The frame comes first, then the buttons in focus order, then the remaining elements in the
// form's order. The list is not changed afterwards, so an index names the same node for the tree's
// whole life. Nodes point into the form's elements, which must therefore outlive the tree and stay
// where they are.
AccessibleTree::AccessibleTree(const Form& form) : form_(&form) {
  nodes_.push_back({AccessibleRole::frame, nullptr, std::string(form.record().caption)});
  const std::vector<const Element*> chain = form.focus_chain();
  for (const Element* element : chain) {
    nodes_.push_back({AccessibleRole::push_button, element, accessible_name(element->record())});
  }
  for (const Element& element : form.elements()) {
    if (std::find(chain.begin(), chain.end(), &element) == chain.end()) {
      nodes_.push_back({role_of(element.kind()), &element, accessible_name(element.record())});
    }
  }
  last_seen_.reserve(nodes_.size());
  for (std::size_t i = 0; i < nodes_.size(); ++i) {
    last_seen_.push_back(seen_now(i));
  }
  // Runs parallel to the form's elements, not to `nodes_`, whose order differs.
  for (const Element& element : form.elements()) {
    last_live_.push_back({element.visible(), element.rect_twips().top});
  }
}

std::string AccessibleTree::description(std::size_t index) const {
  const Entry& entry = nodes_[index];
  // News stands in for the button's description while it lasts; `news_node_` at kFrame means there
  // is none.
  if (index == news_node_ && index != kFrame) {
    return news_;
  }
  if (entry.role != AccessibleRole::image) {
    return {};
  }
  std::string text(entry.element->record().accessible_description);
  if (!text.empty()) {
    text += ' ';
  }
  return text + capitalised(picture_in_view(*form_, *entry.element)) + ".";
}

// Told in the order the description lists the elements; an element hidden says nothing of
// its own: what shows in its place does.
std::string AccessibleTree::take_news() {
  std::string news;
  const auto add = [&](const std::string& text) {
    if (!news.empty()) {
      news += '\n';
    }
    news += text;
  };
  const std::vector<Element>& elements = form_->elements();
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const Element& element = elements[i];
    Live& before = last_live_[i];
    const Live now{element.visible(), element.rect_twips().top};
    const bool shown = now.visible && !before.visible;
    const bool moved = now.top != before.top;
    // Overwritten at once, so each change is told a single time, even when no button has the focus
    // and take_changes drops the text.
    before = now;
    const std::size_t node = index_of(element);
    switch (element.kind()) {
      case ElementKind::label:
        if (shown) {
          add(without_blank_lines(nodes_[node].name));
        }
        break;
      case ElementKind::image:
        // An image moved while hidden is told as well, with the rows that would be in view if it
        // were shown.
        if (shown || moved) {
          const std::string where = picture_in_view(*form_, element);
          add(nodes_[node].name + (now.visible ? ", " : ", hidden; when shown, ") + where);
        }
        break;
      case ElementKind::button:
        break;
    }
  }
  return news;
}

AccessibleTree::Seen AccessibleTree::seen_now(std::size_t index) const {
  const Entry& entry = nodes_[index];
  const PixelSize client = form_->client_size();
  const PixelRect client_rect{0, 0, client.width, client.height};
  // The frame has no element, so it must be answered before the pointer is followed.
  if (entry.element == nullptr) {
    return {{.visible = true, .showing = window_showing_}, client_rect, {}};
  }
  const Element& element = *entry.element;
  const PixelRect rect = form_->pixel_rect(element);
  const bool focusable = entry.role == AccessibleRole::push_button;
  // Visible is the element's own setting; showing also needs the window on screen and at least
  // some overlap with the client area. An image scrolled wholly out stays visible but is not
  // showing.
  return {{.visible = element.visible(),
           .showing = window_showing_ && element.visible() && !empty(intersect(rect, client_rect)),
           .focusable = focusable,
           .focused = focusable && focused_ == &element},
          rect,
          description(index)};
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
      // The picture starts inside the border and keeps its full size, even where it runs past the
      // image's rectangle or the window.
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
  // An element that is not in the tree gives `nodes_.size()`, which is no valid index. take_news
  // can use the result directly because the constructor made a node for each element of the form.
  return static_cast<std::size_t>(found - nodes_.begin());
}

void AccessibleTree::set_focus(const Element* element) { focused_ = element; }

void AccessibleTree::set_window_showing(bool showing) { window_showing_ = showing; }

std::vector<AccessibleChange> AccessibleTree::take_changes() {
  // The news is the focused button's: a reader is told what changes on the object it is on.
  // A button the focus left holds none, so that coming back to it later reads nothing stale.
  std::size_t focus = kFrame;
  for (std::size_t i = 1; i < nodes_.size(); ++i) {
    if (nodes_[i].role == AccessibleRole::push_button && nodes_[i].element == focused_) {
      focus = i;
    }
  }
  if (news_node_ != focus) {
    news_node_ = kFrame;
    news_.clear();
  }
  // This must come before the comparison below, as seen_now reads the news through description().
  // When nothing new happened, the old text stays on the button and so counts as no change.
  if (std::string news = take_news(); !news.empty() && focus != kFrame) {
    news_node_ = focus;
    news_ = std::move(news);
  }
  std::vector<AccessibleChange> changes;
  for (std::size_t i = 0; i < nodes_.size(); ++i) {
    Seen now = seen_now(i);
    Seen& before = last_seen_[i];
    if (now.state == before.state && now.rect == before.rect &&
        now.description == before.description) {
      continue;
    }
    AccessibleChange change{.node = i,
                            .before = before.state,
                            .after = now.state,
                            .description_changed = now.description != before.description};
    if (now.rect != before.rect) {
      change.moved_from = before.rect;
    }
    changes.push_back(change);
    before = std::move(now);
  }
  // Focus gains go last, the rest keeping node order. When the focus goes from node 2 to node 1,
  // node order alone would report the gain on 1 before the loss on 2.
  std::stable_partition(changes.begin(), changes.end(),
                        [](const AccessibleChange& c) { return !c.focus_gained(); });
  return changes;
}

}  // namespace tolvenar
