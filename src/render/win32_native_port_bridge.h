// Binding a game drawport: read its fields through the guarded read, check them and the
// ends of its pixel memory, and keep a validated port layout.
#pragma once
#include <cstdint>

#include "render/render_types.h"

struct ReadableSpan;

// 1 and `out` filled with the drawport's layout, or 0 and `out` untouched.
int wg14_bind_live_indexed_xdrawport(uint32_t drawport, PortLayout *out);

// The same bind; `pixels` (not null, {0, 0} or pages found readable earlier in the same
// operation) receives the readable pages found last, those around the pixel memory, for the
// reads of those pixels that follow in the same operation.
int bind_live_port(uint32_t drawport, PortLayout *out, ReadableSpan *pixels);
