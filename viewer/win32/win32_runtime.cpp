// RuntimeMain for Windows: the forms run time's start-up, event loop and error report on the
// Win32 API.
#include "form_window.h"
#include "gdi.h"
#include "process_arguments.h"
#include "runtime/project.h"
#include "runtime/runtime.h"
#include "wide.h"

#include <windows.h>

#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

namespace tolvenar {

namespace {

class Win32Host : public RuntimeHost {
 public:
  explicit Win32Host(std::wstring title) : title_(std::move(title)) {}

  void set_owner(HWND owner) { owner_ = owner; }

  // The standard message box, titled with the program's caption, over the window.
  void report_runtime_error(const RuntimeError& error) override {
    show_error(win32::widen(runtime_error_message(error)));
  }

  [[noreturn]] void end_program(int status) override { std::exit(status); }

  void show_error(const std::wstring& text) const {
    MessageBoxW(owner_, text.c_str(), title_.c_str(), MB_OK | MB_ICONERROR);
  }

 private:
  std::wstring title_;
  HWND owner_ = nullptr;
};

int screen_dots_per_inch() {
  const win32::WindowDc screen(nullptr);
  return GetDeviceCaps(screen.get(), LOGPIXELSY);
}

// The dialog-message handling gives the buttons Tab, Shift+Tab, Space and Return.
int run_event_loop(HWND window) {
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (IsDialogMessageW(window, &message) == 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  return static_cast<int>(message.wParam);
}

int run(const Project& project) {
  Win32Host host(win32::widen(project.form->form.caption));
  std::unique_ptr<Form> form;
  try {
    form = build_form(project, screen_dots_per_inch());
  } catch (const RuntimeError& error) {
    report_and_end(error, host);
  }
  try {
    win32::FormWindow window(project, *form, host, GetModuleHandleW(nullptr));
    host.set_owner(window.handle());
    window.show();
    return run_event_loop(window.handle());
  } catch (const std::exception& error) {
    // The window system refused a window or a drawing object: nothing can be shown.
    host.set_owner(nullptr);
    host.show_error(win32::widen(error.what()));
    return EXIT_FAILURE;
  }
}

}  // namespace

void RuntimeMain(const Project& project) {
  // The program takes no command line but these answers.
  win32::take_command_line(win32::widen(project.form->form.caption));
  std::exit(run(project));
}

}  // namespace tolvenar
