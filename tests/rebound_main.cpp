/*
 * Copies the project, swaps in test_bindings() and hands the run time that static copy.
 */
#include "rebound_main.h"

#include "form1_project.h"
#include "runtime/runtime.h"

int main() {
  static const tolvenar::Project project = [] {
    tolvenar::Project changed = tolvenar::form1_project();
    changed.bindings = test_bindings();
    return changed;
  }();
  tolvenar::RuntimeMain(project);
}
