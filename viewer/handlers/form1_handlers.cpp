#include "handlers/form1_handlers.h"

#include "runtime/form.h"
#include "runtime/runtime_error.h"

#include <cmath>

namespace tolvenar {

namespace {

// Single-precision results are checked after each step; a top at FLT_MAX minus a step
// rounds back to FLT_MAX and stays valid, only infinity and NaN are faults.
float checked(float result) {
  if (!std::isfinite(result)) {
    throw RuntimeError(ErrorNumber::overflow, "Overflow");
  }
  return result;
}

}  // namespace

void Command1_Click(Form& form) {
  const float top_twips = form.element("Image1").top();
  form.element("Image1").set_top(checked(top_twips - kChartStepTwips));
}

void Command2_Click(Form& form) {
  const float top_twips = form.element("Image1").top();
  form.element("Image1").set_top(checked(top_twips + kChartStepTwips));
}

// The choice rests on the chart's visibility alone; the label is shown before the chart is
// hidden and hidden before the chart is shown.
void Command3_Click(Form& form) {
  if (form.element("Image1").visible()) {
    form.element("Label1").set_visible(true);
    form.element("Image1").set_visible(false);
  } else {
    form.element("Label1").set_visible(false);
    form.element("Image1").set_visible(true);
  }
}

}  // namespace tolvenar
