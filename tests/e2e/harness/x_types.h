// Xlib's handle types without Xlib's macros (None, Bool, Status, True, False), which clash
// with gtest's names; only the harness's .cpp files include Xlib itself.
#pragma once

typedef struct _XDisplay
    Display;  // NOLINT(modernize-use-using,bugprone-reserved-identifier): Xlib's own
using Window = unsigned long;  // an XID
