// The project the entry hands to the run time, assembled in one place.
#pragma once

#include "runtime/project.h"

namespace tolvenar {

const Project& form1_project();

}  // namespace tolvenar
