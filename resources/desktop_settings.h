// The settings an XSETTINGS manager publishes for the desktop's programs, in its
// _XSETTINGS_SETTINGS property.
#pragma once

#include "runtime/result.h"

#include <cstdint>
#include <optional>
#include <span>

namespace tolvenar {

// Xft/DPI in the settings, in dots per inch (the property holds 1024ths of one); none when the
// manager sets no such setting. The property is another program's: whatever its bytes, the
// answer is a value or a reason.
Result<std::optional<double>> xsettings_xft_dpi(std::span<const std::uint8_t> settings);

}  // namespace tolvenar
