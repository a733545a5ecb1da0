// Real input through the X server's test extension, by xdotool: what a person does with
// mouse and keyboard.
#pragma once

#include "x_session.h"
#include "x_types.h"

#include <string>
#include <string_view>
#include <vector>

namespace tolvenar::testing {

// Moves the pointer to (x, y) of the window's client area and clicks `button` `count` times.
void click_at(const XSession& session, Window window, int x, int y, int count = 1, int button = 1);

// Presses and releases each key in turn, with xdotool's names: "Tab", "shift+Tab", "space",
// "Return", "Escape", "alt+F4". The keys go to whichever window has the focus.
void press_keys(const XSession& session, const std::vector<std::string>& keys);

// Minimises the window and maps it again, as a taskbar would.
void minimise(const XSession& session, Window window);
void restore(const XSession& session, Window window);

}  // namespace tolvenar::testing
