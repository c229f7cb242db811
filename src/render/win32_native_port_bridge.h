// Binding a game drawport: read its fields through the guarded read, check them and the
// ends of its pixel memory, and keep a validated port layout.
#pragma once
#include <cstdint>

#include "render/render_types.h"

// 1 and `out` filled with the drawport's layout, or 0 and `out` untouched.
int wg14_bind_live_indexed_xdrawport(uint32_t drawport, PortLayout *out);
