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

// How a label's text is cut up for a reader, as ATK and AT-SPI number the kinds: from each
// kind's boundary to the next (a word with the spaces after it, a line as drawn with its
// break).
enum class TextBoundary {
  character,
  word_start,
  word_end,
  sentence_start,
  sentence_end,
  line_start,
  line_end
};
// The unit around an offset, boundaries not counted: a word alone, a line without its break.
enum class TextGranularity { character, word, sentence, line, paragraph };

struct TextRange {
  int start = 0;  // characters, [start, end)
  int end = 0;
  friend bool operator==(const TextRange&, const TextRange&) = default;
};

// A label's text as a reader meets it: counted in characters (not bytes), each line break
// one "\n", cut into lines where the label's layout cut it on the screen, each character in
// the rectangle it is drawn in. Every offset is answered: one outside the text gets an empty
// range, an empty rectangle or no character.
class AccessibleText {
 public:
  // `layout` is the label's own, as the surface draws it; its lines point into the caption.
  explicit AccessibleText(const LabelLayout& layout);

  int character_count() const { return static_cast<int>(characters_.size()); }
  const std::string& text() const { return text_; }
  // The characters in [start, end), clamped to the text; an end below 0 is the text's end.
  std::string slice(int start, int end) const;
  // The code point at `offset`; 0 outside the text.
  char32_t character(int offset) const;

  TextRange at(int offset, TextBoundary boundary) const;
  TextRange before(int offset, TextBoundary boundary) const;
  TextRange after(int offset, TextBoundary boundary) const;
  TextRange unit_at(int offset, TextGranularity granularity) const;

  // Client-area pixels. A character that is not drawn (a break, the spaces a wrap dropped)
  // is an empty rectangle at the end of the line before it; one outside the text is empty
  // at the origin.
  PixelRect character_rect(int offset) const;
  // The smallest rectangle around the characters of [start, end); empty when none is drawn.
  PixelRect range_rect(int start, int end) const;
  // The character drawn at `point`, -1 where there is none.
  int offset_at(PixelPoint point) const;
  // The ranges whose characters lie wholly inside `area`, one per drawn line.
  std::vector<TextRange> ranges_inside(const PixelRect& area) const;

  // The drawn lines, as character ranges without their breaks.
  const std::vector<TextRange>& lines() const { return lines_; }

 private:
  struct Character {
    std::size_t byte = 0;  // in text_
    std::size_t bytes = 0;
    PixelRect rect;
    bool drawn = false;
  };
  std::vector<int> boundaries(TextBoundary boundary) const;
  bool is_word(int offset) const;

  std::string text_;
  std::vector<Character> characters_;
  std::vector<TextRange> lines_;
};

// The run attributes of a label's text, one run for the whole of it, as names and values
// in the toolkits' usual words (weight, fg-color "r,g,b", justification, family, size).
std::vector<std::pair<std::string, std::string>> label_text_attributes(
    const LabelAppearance& label);

// What a screen reader reads for an element: a button's caption as one word, a label's whole
// text with each line break as one "\n", an image's own accessible name.
std::string accessible_name(const ElementRecord& record);

}  // namespace tolvenar
