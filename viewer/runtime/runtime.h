// The portable half of the forms run time, shared by every presentation: building the form
// from the project, and turning a click into a handler call whose untrapped error ends the
// program.
#pragma once

#include "runtime/form.h"
#include "runtime/project.h"
#include "runtime/runtime_error.h"

#include <memory>
#include <string_view>
#include <vector>

namespace tolvenar {

// What the portable run time needs of a platform.
class RuntimeHost {
 public:
  virtual ~RuntimeHost() = default;
  // Shows the platform's standard run-time error message and waits until it is dismissed.
  virtual void report_runtime_error(const RuntimeError& error) = 0;
  // Ends the process at once with `status`.
  [[noreturn]] virtual void end_program(int status) = 0;
};

// Decodes the picture and builds Form1; a picture that will not decode raises a run-time error.
std::unique_ptr<Form> build_form(const Project& project, int dots_per_inch);

// The program icon's images, decoded for the platforms that hand the window its pixels; an
// icon that will not decode raises the same run-time error as the picture. Windows loads the
// icon from the executable's own resources instead.
std::vector<RgbaImage> decode_program_icon(const Project& project);

// Calls the handler bound to `event` of `element`, if any. A run-time error the handler does
// not trap is reported through `host`, which then ends the program.
void dispatch_event(const Project& project, Form& form, std::string_view element, Event event,
                    RuntimeHost& host);

// Reports the error through `host` and ends the program; for errors outside a handler.
void report_and_end(const RuntimeError& error, RuntimeHost& host);

}  // namespace tolvenar
