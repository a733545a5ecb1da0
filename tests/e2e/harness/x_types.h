// Xlib's handle types without Xlib's macros (None, Bool, Status, True, False), which clash
// with gtest's names; only the harness's .cpp files include Xlib itself.
#pragma once

typedef struct _XDisplay Display;  // NOLINT(modernize-use-using): must match Xlib's typedef
using Window = unsigned long;      // an XID
