// Another program of the same Wine session, as a careless or hostile one would act on the
// window titled "Tolvenar" (not a message box of the program's): it tells it that the dpi
// changed, which only the system has the right to do.
//   dpi_peer menu              opens the window menu, as Alt+Space does: a window manager may keep
//                              that key for its own menu
//   dpi_peer post DPI LPARAM   posts WM_DPICHANGED for DPI with LPARAM, a number taken as it is
//   dpi_peer send DPI...       sends WM_DPICHANGED for each DPI in turn, waiting for each, with a
//                              rectangle of this process's own, the window scaled about its
//                              centre, as the system suggests one
// Prints "done" once every message is posted or handled; the status says why not otherwise.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace {

WPARAM dpi_wparam(const char* dpi) {
  const auto value = static_cast<WORD>(std::strtoul(dpi, nullptr, 0));
  return MAKEWPARAM(value, value);
}

int current_dpi(HWND window) {
  const auto dpi_for_window = reinterpret_cast<UINT(WINAPI*)(HWND)>(reinterpret_cast<void (*)()>(
      GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (dpi_for_window != nullptr) {
    return static_cast<int>(dpi_for_window(window));
  }
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi;
}

bool is_dialog_box(HWND window) {
  wchar_t name[16] = {};
  GetClassNameW(window, name, 16);
  return std::wcscmp(name, L"#32770") == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool menu = argc == 2 && std::strcmp(argv[1], "menu") == 0;
  const bool post = argc == 4 && std::strcmp(argv[1], "post") == 0;
  const bool send = argc >= 3 && std::strcmp(argv[1], "send") == 0;
  if (!menu && !post && !send) {
    std::fputs("usage: dpi_peer menu | post DPI LPARAM | send DPI...\n", stderr);
    return 2;
  }
  // The program's own window, not a message box titled like it.
  HWND window = nullptr;
  do {
    window = FindWindowExW(nullptr, window, nullptr, L"Tolvenar");
  } while (window != nullptr && is_dialog_box(window));
  if (window == nullptr) {
    std::fputs("no window titled Tolvenar\n", stderr);
    return 3;
  }
  if (menu) {
    if (PostMessageW(window, WM_SYSCOMMAND, SC_KEYMENU, ' ') == 0) {
      std::fputs("PostMessage failed\n", stderr);
      return 4;
    }
  } else if (post) {
    const auto lparam = static_cast<LPARAM>(std::strtoul(argv[3], nullptr, 0));
    if (PostMessageW(window, WM_DPICHANGED, dpi_wparam(argv[2]), lparam) == 0) {
      std::fputs("PostMessage failed\n", stderr);
      return 4;
    }
  } else {
    int dpi_now = current_dpi(window);
    for (int at = 2; at < argc; ++at) {
      const int dpi = static_cast<int>(std::strtol(argv[at], nullptr, 0));
      RECT was{};
      GetWindowRect(window, &was);
      const int width = dpi_now > 0 ? MulDiv(was.right - was.left, dpi, dpi_now) : 0;
      const int height = dpi_now > 0 ? MulDiv(was.bottom - was.top, dpi, dpi_now) : 0;
      const int left = (was.left + was.right - width) / 2;
      const int top = (was.top + was.bottom - height) / 2;
      RECT suggested{left, top, left + width, top + height};
      DWORD_PTR result = 0;
      if (SendMessageTimeoutW(window, WM_DPICHANGED, dpi_wparam(argv[at]),
                              reinterpret_cast<LPARAM>(&suggested), SMTO_ABORTIFHUNG, 30000,
                              &result) == 0) {
        std::fputs("SendMessageTimeout failed\n", stderr);
        return 4;
      }
      dpi_now = dpi;
    }
  }
  std::puts("done");
  return 0;
}
