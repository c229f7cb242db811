// The composition rows as each processor path composes them (kernel_paths.compose_rows),
// with their arguments already checked by wg26_compose_table and wg26_refresh_compose.
// Platform-free.
#pragma once
#include <cstdint>

#include "render/compose_table.h"

struct ComposeRows {
    const ComposeTable *table;
    uint8_t *indices;            // the transfer's first pixel in the index plane
    uint8_t *owner;              // and in the owner plane
    int32_t plane_width;         // from one plane row to the next
    int32_t width, height;       // the transfer's
    // With live rows: the live bytes of the transfer's first row, and the step to the next
    // row's (negative for a bottom-up bitmap). The live bytes become the recorded indices
    // (a pixel whose live byte differs loses its owner) and are composed. Null: the planes
    // are composed as they are and only read.
    const uint8_t *live;
    int32_t live_step;
    uint32_t *output;            // row i at output + i * output_pitch; null: count only
    int32_t output_pitch;
};

// Each returns the number of pixels whose colour differs from their base colour.
int32_t compose_rows_sse2(const ComposeRows &rows);
int32_t compose_rows_avx2(const ComposeRows &rows);
int32_t compose_rows_avx512(const ComposeRows &rows);

// Pixels j to n - 1 of a row, one at a time, by the rule every path's blocks follow: with
// Refresh, `colour_of` holds the live bytes, which become the recorded indices (a pixel
// whose byte differs loses its owner); without it, it is the recorded indices. Returns the
// pixels whose colour differs from their base colour.
template <bool Write, bool Refresh>
inline int32_t compose_pixels(const uint32_t *table, uint8_t *ind, uint8_t *own,
                              const uint8_t *colour_of, uint32_t *out, int32_t j, int32_t n) {
    int32_t count = 0;
    for (; j < n; ++j) {
        const uint8_t c = colour_of[j];
        uint8_t o = own[j];
        if (Refresh) {
            if (c != ind[j]) o = own[j] = 0;
            ind[j] = c;
        }
        const uint32_t e = table[uint32_t(o) << 8 | c];
        count += int32_t(e >> 31);
        if (Write) out[j] = e & compose_colour_mask;
    }
    return count;
}
