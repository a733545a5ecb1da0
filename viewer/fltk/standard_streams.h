// The three standard descriptors, made safe before the program opens anything.
#pragma once

namespace tolvenar::fltk {

// Opens /dev/null on each of descriptors 0, 1 and 2 that was closed when the program was
// started (a service manager or a launcher may do that). Otherwise the first file or socket
// opened takes the free number: the X connection as descriptor 2 would receive whatever a
// library prints as a warning, and the program would hang without a window. Ends the program
// with status 1 when /dev/null cannot be opened. Call it before anything opens a descriptor.
void open_closed_standard_streams();

}  // namespace tolvenar::fltk
