// Real input through the X server's test extension: by xdotool, what a person does with
// mouse and keyboard; and straight from this process, as fast as the server takes it.
#pragma once

#include "x_session.h"
#include "x_types.h"
#include "x_window.h"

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

// Fake input on the session's own connection, without a helper process or a pause. The
// server gives a button event the pointer's place at the moment it takes it from its queue,
// so each step returns only once the server shows it done; throws when it never does.
void fake_motion(const XSession& session, RootPoint where);
void fake_button_click(const XSession& session);  // the first button, where the pointer is
// Only the press of the first button, or only its release: what a held button shows.
void fake_button(const XSession& session, bool down);
void fake_click(const XSession& session, RootPoint where);

}  // namespace tolvenar::testing
