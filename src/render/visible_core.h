// What the screen sees of the stage: clipping a copy to the stage plane, and composing
// owned pixels into 32-bit colours. Platform-free.
#pragma once
#include <cstdint>

#include "chair/chair_state.h"
#include "palettes/independent_palette.h"
#include "render/render_types.h"

// Clips the copy of `source` (in drawport coordinates, shifted by the origin) to
// `destination` into a transfer inside a plane_width x plane_height plane, at non-negative
// destination coordinates ending at or before 0x8000. 1 with `out` filled, or 0.
int wg17_clip_transfer(const GameRect *source, const GameRect *destination, int32_t origin_x,
                       int32_t origin_y, int32_t plane_width, int32_t plane_height,
                       Transfer *out);

// Colours of the transfer's pixels: the base entry of the index, the owner's palette
// (palette ids 1..palette_count, indices 10..245 only) or the base entry of a chair slot
// (codes 81 + slot, below chair->count). `table` holds palette id k at table[k]. Writes
// width * height colours row by row to `output` when it is given. Returns the number of
// pixels whose colour differs from their base colour, 0 for a transfer outside the plane
// or an output smaller than the transfer. Colours are 0x00RRGGBB: the top byte is not kept.
// Fills the composition table's rows (compose_table.h) for the owner ids of the transfer on
// every call; presentation keeps a table instead.
int32_t wg26_compose_multi(const uint8_t *indices, const uint8_t *owner, int32_t plane_width,
                           int32_t plane_height, const Transfer *transfer,
                           const palette_t *base, const palette_t *table,
                           uint32_t palette_count, const ChairColors *chair, uint32_t *output,
                           uint32_t output_capacity);
