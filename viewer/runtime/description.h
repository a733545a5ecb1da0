// The record types a window description is written in. The description itself is data
// (see form1_description.h); the run time reads it once, when the window is built.
#pragma once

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

enum class ElementKind { button, label, image };
enum class BorderStyle { none, fixed_single };
enum class Alignment { left, right, centre };
enum class StartPosition { centre_screen };
enum class WindowState { normal };

struct FontSpec {
  std::string_view face;
  float size_points = 0;
  int weight = 0;  // 400 regular, 700 bold
  bool italic = false;
  bool underline = false;
  bool strikethrough = false;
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

struct ImageAppearance {
  BorderStyle border = BorderStyle::none;  // fixed_single: one flat line, one pixel wide
  bool stretch = false;
};

using Appearance = std::variant<ButtonAppearance, LabelAppearance, ImageAppearance>;

struct ElementRecord {
  std::string_view name;
  ElementKind kind = ElementKind::button;
  std::string_view caption;
  int left_twips = 0;
  int top_twips = 0;
  int width_twips = 0;
  int height_twips = 0;
  bool visible = true;
  std::optional<int> focus_order;  // buttons take the focus in ascending order
  Appearance appearance;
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
  StartPosition start_position = StartPosition::centre_screen;
  WindowState window_state = WindowState::normal;
};

struct FormDescription {
  FormRecord form;
  std::span<const ElementRecord> elements;
};

}  // namespace tolvenar
