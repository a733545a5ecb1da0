// What a screen reader sees of the window, derived from the same form as the pixels: for the
// frame and each element its role, name, state and rectangle, and after each event what of
// that changed. It knows no toolkit; a presentation maps it to the platform's accessibility
// interface the way it maps draw steps to its drawing primitives.
#pragma once

#include "runtime/form.h"
#include "runtime/surface_layout.h"
#include "runtime/units.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvenar {

enum class AccessibleRole { frame, push_button, label, image };

struct AccessibleState {
  bool visible = false;    // the element's own visibility
  bool showing = false;    // visible, inside the client area, and the window is on screen
  bool focusable = false;  // takes the keyboard focus: the buttons
  bool focused = false;
  friend bool operator==(const AccessibleState&, const AccessibleState&) = default;
};

struct AccessibleNode {
  AccessibleRole role = AccessibleRole::frame;
  std::string_view name;             // held by the tree; lives as long as it
  const Element* element = nullptr;  // none for the frame
  AccessibleState state;
  // Client-area pixels, not clipped to it: an image may reach far beyond the window. The
  // frame's rectangle is the client area itself.
  PixelRect rect;
  std::optional<PixelRect> picture = std::nullopt;  // an image's picture inside its border
};

// One node's change since the changes were last taken.
struct AccessibleChange {
  std::size_t node = 0;
  AccessibleState before;
  AccessibleState after;
  std::optional<PixelRect> moved_from = std::nullopt;  // set when the rectangle changed
  bool description_changed = false;

  bool focus_gained() const { return !before.focused && after.focused; }
  bool moved() const { return moved_from.has_value(); }
  friend bool operator==(const AccessibleChange&, const AccessibleChange&) = default;
};

// The accessible tree of one form: node 0 is the frame, every other node one of its
// children. The buttons come first, in focus order, as Tab walks them, then the other
// elements in the order the description lists them.
class AccessibleTree {
 public:
  explicit AccessibleTree(const Form& form);
  AccessibleTree(const AccessibleTree&) = delete;
  AccessibleTree& operator=(const AccessibleTree&) = delete;

  static constexpr std::size_t kFrame = 0;

  std::size_t size() const { return nodes_.size(); }
  // The node as it stands now; `index` < size().
  AccessibleNode node(std::size_t index) const;
  // The node of `element`, an element of this tree's form.
  std::size_t index_of(const Element& element) const;

  // What a reader is told of the node beyond its name and role. An image: what its
  // description says it shows, and the part of it in view. The button that has the focus:
  // what the last event changed on the screen (the credits' text when they appear, where the
  // chart stands when it comes back or moves), until the focus leaves it. The others: none.
  std::string description(std::size_t index) const;

  // The keyboard focus lives in the platform's widgets: the presentation says where it is,
  // nullptr when no element has it (the window is not active).
  void set_focus(const Element* element);
  // Whether the window is on screen (mapped, not minimised); nothing inside it shows while
  // it is not. It is not at start.
  void set_window_showing(bool showing);

  // What changed since the last call (or since the tree was made), one entry per node that
  // changed: the live properties the handlers set, the focus and the window. A focus that
  // is gained comes after every other change, so that a platform announces the old focus's
  // loss before the new one.
  std::vector<AccessibleChange> take_changes();

 private:
  struct Entry {
    AccessibleRole role;
    const Element* element;
    std::string name;
  };
  struct Seen {
    AccessibleState state;
    PixelRect rect;
    std::string description;
  };
  Seen seen_now(std::size_t index) const;
  // What the live properties changed since they were last looked at, as a reader hears it.
  std::string take_news();

  // The live properties as last looked at, one per element in the form's order.
  struct Live {
    bool visible = false;
    float top = 0;
  };

  const Form* form_;
  std::vector<Entry> nodes_;
  std::vector<Seen> last_seen_;
  std::vector<Live> last_live_;
  const Element* focused_ = nullptr;
  bool window_showing_ = false;
  std::size_t news_node_ = kFrame;  // the frame: no news is held
  std::string news_;
};

// Where an image's picture stands in the client area of `form`, for a reader: "rows 1 to
// 383 of 711 in view", or "out of the window, above it" (below it) once none of it is.
std::string picture_in_view(const Form& form, const Element& image);

// What a screen reader reads for an element: a button's caption as one word, a label's whole
// text with each line break as one "\n", an image's own accessible name.
std::string accessible_name(const ElementRecord& record);

}  // namespace tolvenar
