// The pictures compiled into the program; no file is opened at run time.
#pragma once

#include <cstdint>
#include <span>

namespace tolvenar::builtin {

std::span<const std::uint8_t> chart_bmp();
std::span<const std::uint8_t> program_icon_ico();

}  // namespace tolvenar::builtin
