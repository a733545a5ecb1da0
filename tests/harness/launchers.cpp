// The launchers the tests can be pointed at, by name.
#include "launcher.h"
#include "wine_launcher.h"

#include <stdexcept>

namespace tolvenar::testing {

std::unique_ptr<Launcher> make_launcher(const E2eOptions& options) {
  if (options.launcher == "native") {
    return std::make_unique<NativeLauncher>(options.program);
  }
  if (options.launcher == "wine") {
    return std::make_unique<WineLauncher>(options.program);
  }
  throw std::runtime_error("unknown launcher '" + options.launcher + "'");
}

}  // namespace tolvenar::testing
