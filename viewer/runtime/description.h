// The record types a window description is written in. The description itself is data
// (see form1_description.h); the run time reads it once, when the window is built, and
// check_description says at compile time whether it keeps the rules a window relies on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>

namespace tolvenar {

// 24-bit colour with red in the lowest byte, green next, blue in the third.
using Colour = std::uint32_t;
constexpr std::uint8_t colour_red(Colour c) { return c & 0xFFU; }
constexpr std::uint8_t colour_green(Colour c) { return (c >> 8U) & 0xFFU; }
constexpr std::uint8_t colour_blue(Colour c) { return (c >> 16U) & 0xFFU; }

enum class BorderStyle { none, fixed_single };  // fixed_single: one flat line, one pixel wide
constexpr int border_pixels(BorderStyle border) { return border == BorderStyle::none ? 0 : 1; }
enum class Alignment { left, right, centre };

struct FontSpec {
  std::string_view face;
  float size_points = 0;
  int weight = 0;  // 400 regular, 700 bold
  bool italic = false;
  bool underline = false;
  bool strikethrough = false;
  // The Windows font mapper's character set, taken there alone: on Windows it decides which
  // face stands in for the named one and in which code page that face is read. Linux draws
  // the text as UTF-8 and fontconfig picks faces by the characters they cover; handed the
  // set as a language (178 as Arabic), it would prefer a face with Arabic glyphs to the one
  // drawn with the named face's widths, so the all-Latin text would wrap otherwise and no
  // character would be drawn better.
  int character_set = 0;
};

struct ButtonAppearance {};  // standard push button in the platform's default font

struct LabelAppearance {
  Colour text_colour = 0;
  Alignment alignment = Alignment::left;
  bool transparent_background = false;
  BorderStyle border = BorderStyle::none;
  bool word_wrap = false;
  FontSpec font;
};

// The picture is always shown at its own pixel size, the frame around it.
struct ImageAppearance {
  BorderStyle border = BorderStyle::none;
};

// An element's kind is the kind of its appearance: the two cannot disagree.
using Appearance = std::variant<ButtonAppearance, LabelAppearance, ImageAppearance>;
enum class ElementKind { button, label, image };  // in the order of Appearance's alternatives

constexpr ElementKind kind_of(const Appearance& appearance) {
  return static_cast<ElementKind>(appearance.index());
}

struct ElementRecord {
  std::string_view name;
  std::string_view caption;
  int left_twips = 0;
  int top_twips = 0;
  int width_twips = 0;
  int height_twips = 0;
  bool visible = true;
  std::optional<int> focus_order;  // buttons take the focus in ascending order
  Appearance appearance;
  // What a screen reader calls an element that shows no text of its own (an image); the
  // others are named by their caption.
  std::string_view accessible_name;
  // What a reader is told of an image beyond its name: what a sighted person takes in at a
  // glance (a legend, what its edges carry). The part of it in view is the run time's to add.
  std::string_view accessible_description;
};

struct FormRecord {
  std::string_view name;
  std::string_view caption;
  int client_width_twips = 0;
  int client_height_twips = 0;
  BorderStyle border = BorderStyle::fixed_single;
  bool control_box = true;
  bool minimise_box = true;
  bool maximise_box = false;
};

struct FormDescription {
  FormRecord form;
  std::span<const ElementRecord> elements;
};

// The first rule a description breaks and the element that breaks it (for two alike, the
// later one); an empty rule when it keeps them all.
struct DescriptionFault {
  std::string_view rule;
  std::string_view element;
};

constexpr DescriptionFault description_fault(const FormDescription& description) {
  const auto elements = description.elements;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const ElementRecord& element = elements[i];
    auto broken = [&element](std::string_view rule) {
      return DescriptionFault{rule, element.name};
    };
    if (element.name.empty()) {
      return broken("an element has no name");
    }
    // The label carries a number too, but only buttons take the focus.
    if (element.focus_order && kind_of(element.appearance) == ElementKind::image) {
      return broken("an image has a focus order");
    }
    if (kind_of(element.appearance) == ElementKind::image && element.accessible_name.empty()) {
      return broken("an image has no accessible name");
    }
    for (std::size_t j = 0; j < i; ++j) {
      if (elements[j].name == element.name) {
        return broken("two elements have the same name");
      }
      if (element.focus_order && elements[j].focus_order == element.focus_order) {
        return broken("two elements have the same focus order");
      }
    }
  }
  return {};
}

// The first rule `description` breaks, or an empty text when it keeps them all.
constexpr std::string_view check_description(const FormDescription& description) {
  return description_fault(description).rule;
}

// A text as a template argument, so that the compiler's message shows it: its first 63
// characters.
struct ShownText {
  char text[64]{};  // NOLINT(cppcoreguidelines-avoid-c-arrays,modernize-avoid-c-arrays)
  constexpr ShownText(std::string_view from) {  // NOLINT(google-explicit-constructor)
    for (std::size_t i = 0; i < from.size() && i + 1 < sizeof text; ++i) {
      text[i] = from[i];
    }
  }
};

// Never defined: naming it is what fails, and the compiler's message shows the rule and the
// element.
template <ShownText Rule, ShownText Element>
struct DescriptionBreaksARule;

// For a static_assert beside a description, so that a broken one does not compile and the
// message says which rule which element breaks:
//   static_assert(description_kept<description_fault(kForm).rule,
//                                  description_fault(kForm).element>());
template <ShownText Rule, ShownText Element>
constexpr bool description_kept() {
  if constexpr (Rule.text[0] == '\0') {
    return true;
  } else {
    return sizeof(DescriptionBreaksARule<Rule, Element>) == 0;
  }
}

}  // namespace tolvenar
