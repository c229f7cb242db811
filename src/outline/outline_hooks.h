// The outline handlers: the four outline call sites of the game's baby renderer reach them
// instead of the game's plain and masked composites. Each runs the game's composite first,
// unchanged; inside a captured baby draw it then records which destination pixels the
// composite really drew, so that after the capture the owners inside the composite's
// rectangle can be corrected (filter_outline).
#pragma once
#include <cstdint>

#include "outline/outline_routines.h"
#include "render/render_types.h"

constexpr uint32_t outline_key = 253;   // the composites whose key is the game's key index

void __thiscall outline_copy(uint32_t source, uint32_t destination, uint32_t source_rect,
                             uint32_t destination_rect, uint32_t key, uint32_t v1, uint32_t v2);
void __thiscall outline_masked(uint32_t source, uint32_t destination, uint32_t mask,
                               uint32_t source_rect, uint32_t destination_rect,
                               uint32_t mask_rect, uint32_t key, uint32_t v1, uint32_t v2);

// Records one composite of the baby draw in progress (mask 0 and mask_rect 0 for a plain
// one): checked, then its marks added. A composite that fails a check switches the
// correction off for the rest of the draw.
void outline_record(uint32_t source, uint32_t destination, uint32_t mask, uint32_t source_rect,
                    uint32_t destination_rect, uint32_t mask_rect, uint32_t key);

// Copies the rectangle (x, y, width, height; rows counted from the top) of a bound drawport
// into `destination`, packed and top-down, with one guarded read of its rows. 1 on success.
int outline_read(const PortLayout &layout, int32_t x, int32_t y, int32_t width, int32_t height,
                 uint8_t *destination);

// Opens the outline scope of a baby draw into the drawport of `before_layout`, as
// snapshotted before the draw.
void open_outline_scope(const PortLayout &before_layout);

// After the capture and the clothing merge of a baby draw whose stage after the draw has
// `after_layout`: corrects the owners inside the recorded rectangle when the draw's
// composites were recorded and none failed.
void filter_outline(const PortLayout &after_layout);
