// Validation and comparison of port layouts, and the field checks of a drawport block.
// Platform-free.
#pragma once
#include <cstdint>

#include "render/render_types.h"

// 1 when the layout is one the planes can describe: bits set, width and height 1..8192,
// stride from width to 0x8000, bottom_up 0 or 1, size covering stride * height.
int wg13_valid_port(const PortLayout *layout);

// 1 when both describe the same drawport with the same geometry (size and row order are
// not compared).
int same(const PortLayout *a, const PortLayout *b);

// Where `rows` bitmap rows ending at row `last` (rows counted from the top) lie in a bound
// drawport's memory: its bitmap is bottom-up, so they are the `*length` (rows * stride)
// bytes from `*start` bytes past `bits`. 1 when rows is positive and the block lies within
// the allocation and is at most `limit` bytes; 0 and the outputs untouched otherwise.
int port_row_block(const PortLayout &port, int64_t last, int64_t rows, int64_t limit,
                   uint32_t *start, uint32_t *length);

// Checks the fields of a drawport's 168-byte block read at `address` and builds its layout
// (not yet checked against the pixel memory). 1 and `out` filled, or 0 and `out` untouched.
int drawport_layout(const uint8_t *block, uint32_t address, PortLayout *out);
