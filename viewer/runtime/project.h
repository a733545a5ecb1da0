// What the program hands to the forms run time: its window description, the bindings of
// events to handlers, and its built-in resources. RuntimeMain is implemented once per
// platform; the build picks the presentation.
#pragma once

#include "runtime/description.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace tolvenar {

class Form;

enum class Event { click };

using Handler = void (*)(Form& form);

struct EventBinding {
  std::string_view element;
  Event event = Event::click;
  Handler handler = nullptr;
};

struct BuiltinResources {
  std::span<const std::uint8_t> chart_bmp;         // the image element's picture
  std::span<const std::uint8_t> program_icon_ico;  // window icon, all sizes
};

struct Project {
  const FormDescription* form = nullptr;
  std::span<const EventBinding> bindings;
  BuiltinResources resources;
};

// Builds the window, runs the event loop and ends the process when the loop ends.
[[noreturn]] void RuntimeMain(const Project& project);

}  // namespace tolvenar
