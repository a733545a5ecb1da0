// Xlib's handle types without Xlib's macros (None, Bool, Status, True, False), which clash
// with gtest's names; only the harness's .cpp files include Xlib itself.
#pragma once

// NOLINTNEXTLINE(modernize-use-using,bugprone-reserved-identifier): Xlib's own typedef
typedef struct _XDisplay Display;
using Window = unsigned long;  // an XID
