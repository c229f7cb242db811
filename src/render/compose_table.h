// The composition table: for every owner id one row of 256 entries, the final colour of
// each index under that owner and whether it differs from the index's base colour, so that
// composing a pixel is one lookup. Platform-free.
#pragma once
#include <array>
#include <cstdint>

#include "chair/chair_state.h"
#include "palettes/independent_palette.h"
#include "render/render_types.h"

// Set in an entry whose colour differs from the base colour of its index. Colours are
// 0x00RRGGBB, so the top byte is free; composition stores the entry without it.
constexpr uint32_t compose_changed = 0x80000000u;
constexpr uint32_t compose_colour_mask = 0x00FFFFFFu;

// Bytes of one owner's row of the table, plane by plane (compose_plane_*).
constexpr uint32_t compose_plane_blue = 0, compose_plane_green = 1, compose_plane_red = 2;
constexpr uint32_t compose_plane_changed = 3;   // 1 where the entry's flag is set, else 0
constexpr uint32_t compose_planes = 4;

// Entry (owner << 8) | index. Row 0 holds the base colours with no flag. The same rows are
// kept split into byte planes, planes[owner][plane][index], for the byte-permute kernels.
struct alignas(64) ComposeTable {
    std::array<uint32_t, 256 * 256> entry;
    uint8_t planes[256][compose_planes][256];
};

// Fills rows first..last (owner ids, 0..255) by the colour rule: owner 0 and index 253
// keep the base colour; a palette id 1..palette_count (at most 80) takes table[id] for
// indices 10..245; a chair code 81 + k with k below chair->count takes the base colour of
// slot k's index; every other owner id keeps the base colour. Only the low 24 bits of a
// colour are kept. The byte planes of the rows are filled with them.
void wg26_fill_compose_rows(ComposeTable *out, uint32_t first, uint32_t last,
                            const palette_t *base, const palette_t *table,
                            uint32_t palette_count, const ChairColors *chair);

// 1 when the transfer lies inside a plane_width x plane_height plane and its rows, output
// pitch apart, fit an output of `output_capacity` pixels; the composition kernels compose
// nothing else.
int wg26_transfer_fits(const Transfer *transfer, int32_t plane_width, int32_t plane_height,
                       int32_t output_pitch, uint32_t output_capacity);

// Colours of the transfer's pixels of the index and owner planes (plane_width wide): row i
// of the transfer goes to output + i * output_pitch, when an output is given. Returns the
// number of pixels whose colour differs from their base colour; 0 for a missing plane,
// table or transfer, a transfer outside the plane, an output pitch below the transfer's
// width or an output capacity (pixels) that does not hold the last row, whether or not an
// output is given.
int32_t wg26_compose_table(const ComposeTable *table, const uint8_t *indices,
                           const uint8_t *owner, int32_t plane_width, int32_t plane_height,
                           const Transfer *transfer, uint32_t *output, int32_t output_pitch,
                           uint32_t output_capacity);

// The same after bringing the transfer's pixels of the planes up to date with the live
// rows in `live` (the transfer's rows bottom-up at `live_pitch`, its last row first, its
// columns from src_x), in the one pass: a pixel whose live byte differs from its recorded
// index loses its owner, and the live byte becomes the recorded index. Returns the count as
// wg26_compose_table does; with a refused argument nothing is read or written.
int32_t wg26_refresh_compose(const ComposeTable *table, uint8_t *indices, uint8_t *owner,
                             int32_t plane_width, int32_t plane_height,
                             const Transfer *transfer, const uint8_t *live, int32_t live_pitch,
                             uint32_t *output, int32_t output_pitch, uint32_t output_capacity);
