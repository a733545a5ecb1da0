// The program's own project with other bindings in place of its own, for the tests that need
// the run time under a fault: each such program defines only its bindings, and this main
// runs them.
#pragma once

#include "runtime/project.h"

#include <span>

// The bindings the program runs in place of the project's own.
std::span<const tolvenar::EventBinding> test_bindings();
