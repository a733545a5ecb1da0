// The program itself, with one addition for the tests: a press of the right mouse button on
// its window, which the program leaves alone, sends the window WM_DPICHANGED for the next dpi
// of TOLVENAR_TEST_DPI_STEPS (say "144,96"), with a suggested rectangle as Windows makes it
// when the window moves to a monitor of another scale: the window scaled, about its centre. A
// step "144/DX/DY" moves that rectangle by DX, DY pixels, as a system whose suggestion runs off
// the monitor would.
// Wine never sends it, and one sent from another process loses its rectangle, so the window
// sends it to itself, from its own thread.
#include "form1_project.h"

#include <windows.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Step {
  int dpi = 0;
  int dx = 0;
  int dy = 0;
};

std::vector<Step> dpi_steps() {
  std::vector<Step> steps;
  const char* listed = std::getenv("TOLVENAR_TEST_DPI_STEPS");
  std::istringstream in(listed != nullptr ? listed : "");
  std::string step;
  while (std::getline(in, step, ',')) {
    std::istringstream fields(step);
    std::string field;
    Step parsed;
    int* const parts[] = {&parsed.dpi, &parsed.dx, &parsed.dy};
    for (int* part : parts) {
      if (std::getline(fields, field, '/')) {
        *part = std::atoi(field.c_str());
      }
    }
    steps.push_back(parsed);
  }
  return steps;
}

std::size_t next_step = 0;

// Sees each message the thread takes from its queue, before the window does.
LRESULT CALLBACK before_dispatch(int code, WPARAM wparam, LPARAM lparam) {
  const auto* message = reinterpret_cast<const MSG*>(lparam);
  if (code == HC_ACTION && wparam == PM_REMOVE && message->message == WM_RBUTTONDOWN) {
    static const std::vector<Step> steps = dpi_steps();
    static int dpi_now = [] {
      HDC screen = GetDC(nullptr);
      const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
      ReleaseDC(nullptr, screen);
      return dpi;
    }();
    if (next_step < steps.size()) {
      const Step& step = steps[next_step++];
      const int dpi = step.dpi;
      HWND window = GetAncestor(message->hwnd, GA_ROOT);
      RECT was{};
      GetWindowRect(window, &was);
      const int width = MulDiv(was.right - was.left, dpi, dpi_now);
      const int height = MulDiv(was.bottom - was.top, dpi, dpi_now);
      const int centre_x = (was.left + was.right) / 2 + step.dx;
      const int centre_y = (was.top + was.bottom) / 2 + step.dy;
      RECT suggested{centre_x - width / 2, centre_y - height / 2, centre_x - width / 2 + width,
                     centre_y - height / 2 + height};
      dpi_now = dpi;
      SendMessageW(window, WM_DPICHANGED,
                   MAKEWPARAM(static_cast<WORD>(dpi), static_cast<WORD>(dpi)),
                   reinterpret_cast<LPARAM>(&suggested));
    }
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

}  // namespace

int main() {
  SetWindowsHookExW(WH_GETMESSAGE, before_dispatch, nullptr, GetCurrentThreadId());
  tolvenar::RuntimeMain(tolvenar::form1_project());
}
