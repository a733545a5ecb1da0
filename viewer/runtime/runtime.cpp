/*
 * Joins the project's data to the live form: built-in pictures are decoded on the way in, and
 * events are matched to handlers by element name and kind. Decoding failures become RuntimeError,
 * the same type dispatch_event catches from handlers.
 */
#include "runtime/runtime.h"

#include "decoders.h"

#include <algorithm>
#include <string>

namespace tolvenar {

std::string runtime_error_message(const RuntimeError& error) {
  return "Run-time error '" + std::to_string(error.number()) + "':\n\n" + error.description();
}

namespace {

template <typename Picture>
Picture decoded_or_raise(Result<Picture> decoded) {
  if (!decoded) {
    throw RuntimeError(ErrorNumber::invalid_picture, "Invalid picture: " + decoded.error());
  }
  return std::move(decoded.value());
}

}  // namespace

std::unique_ptr<Form> build_form(const Project& project, int dots_per_inch) {
  // The picture is decoded before the form is constructed, so a failure leaves no half-built form.
  // `project.form` must not be null.
  return std::make_unique<Form>(*project.form, dots_per_inch,
                                decoded_or_raise(decode_bmp(project.resources.chart_bmp)));
}

std::vector<RgbaImage> decode_program_icon(const Project& project) {
  return decoded_or_raise(decode_ico(project.resources.program_icon_ico));
}

void report_and_end(const RuntimeError& error, RuntimeHost& host) {
  host.report_runtime_error(error);
  host.end_program(kRuntimeErrorExitStatus);
}

void dispatch_event(const Project& project, Form& form, std::string_view element, Event event,
                    RuntimeHost& host) {
  const auto binding =
      std::find_if(project.bindings.begin(), project.bindings.end(),
                   [&](const EventBinding& b) { return b.element == element && b.event == event; });
  // An event with no handler is ignored silently; where bindings repeat, only the first counts.
  if (binding == project.bindings.end() || binding->handler == nullptr) {
    return;
  }
  try {
    // Only RuntimeError is caught here; any other exception passes to the caller.
    binding->handler(form);
  } catch (const RuntimeError& error) {
    report_and_end(error, host);
  }
}

}  // namespace tolvenar
