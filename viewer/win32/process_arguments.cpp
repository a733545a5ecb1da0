#include "process_arguments.h"

#include "runtime/command_line.h"
#include "wide.h"

#include <windows.h>

#include <cstdlib>
#include <string_view>
#include <vector>

namespace tolvenar::win32 {

namespace {

// The arguments as the C run time split the command line, converted from the ANSI code page:
// every option is ASCII, and another argument is only named back.
std::vector<std::string> utf8_arguments() {
  std::vector<std::string> arguments;
  for (int i = 1; i < __argc && __argv != nullptr; ++i) {
    const std::string_view ansi = __argv[i];
    const int size = static_cast<int>(ansi.size());
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    const int length = MultiByteToWideChar(CP_ACP, 0, ansi.data(), size, wide.data(), size);
    wide.resize(static_cast<std::size_t>(length > 0 ? length : 0));
    arguments.push_back(narrow(wide));
  }
  return arguments;
}

// A console's own text is written as UTF-16; a pipe or a file takes the UTF-8 bytes.
bool write_all(HANDLE handle, const std::string& text) {
  DWORD mode = 0;
  if (GetConsoleMode(handle, &mode) != 0) {
    const std::wstring wide = widen(text);
    DWORD written = 0;
    return WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) !=
           0;
  }
  std::string_view rest = text;
  while (!rest.empty()) {
    DWORD written = 0;
    if (WriteFile(handle, rest.data(), static_cast<DWORD>(rest.size()), &written, nullptr) == 0 ||
        written == 0) {
      return false;
    }
    rest.remove_prefix(written);
  }
  return true;
}

// A GUI program started from a console has no standard handles of its own, but may write to
// the console of the program that started it.
HANDLE output_handle(DWORD which) {
  HANDLE handle = GetStdHandle(which);
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
    return handle;
  }
  if (AttachConsole(ATTACH_PARENT_PROCESS) == 0) {
    return nullptr;
  }
  handle = CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
  return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

}  // namespace

void take_command_line(const std::wstring& title) {
  const std::vector<std::string> arguments = utf8_arguments();
  const std::vector<std::string_view> views(arguments.begin(), arguments.end());
  const CommandLineAnswer answer = answer_command_line(views);
  if (answer.outcome == CommandLineOutcome::open_window) {
    return;
  }
  const bool refused = answer.outcome == CommandLineOutcome::refuse;
  HANDLE handle = output_handle(refused ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  if (handle == nullptr) {
    MessageBoxW(nullptr, widen(answer.text).c_str(), title.c_str(),
                MB_OK | (refused ? MB_ICONERROR : MB_ICONINFORMATION));
  } else if (!write_all(handle, answer.text) && !refused) {
    std::exit(EXIT_FAILURE);
  }
  std::exit(answer.status);
}

}  // namespace tolvenar::win32
