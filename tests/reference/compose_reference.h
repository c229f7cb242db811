// The colour rule of composition written plainly, in the order it is stated, for the
// tests and the fuzz target to compare the composition kernels with.
#pragma once
#include <cstddef>
#include <cstdint>

#include "chair/chair_state.h"
#include "palettes/independent_palette.h"
#include "render/render_types.h"

// Colours of the transfer's pixels (rows packed in `output` when given); returns the
// number whose colour differs from their base colour. The transfer must lie in the plane.
inline int32_t reference_compose(const uint8_t *indices, const uint8_t *owner,
                                 int32_t plane_width, const Transfer &t, const palette_t &base,
                                 const palette_t *table, uint32_t palette_count,
                                 const ChairColors *chair, uint32_t *output) {
    int32_t count = 0;
    const uint32_t limit = palette_count < 80 ? palette_count : 80;
    for (int32_t i = 0; i < t.height; ++i)
        for (int32_t j = 0; j < t.width; ++j) {
            const size_t p = size_t(t.src_y + i) * size_t(plane_width) + size_t(t.src_x + j);
            const uint8_t c = indices[p], o = owner[p];
            uint32_t colour = base[c];
            bool palette_rule = false;
            if (c != 253 && o > 80 && chair != nullptr) {
                if (uint32_t(o - 81) < chair->count)
                    colour = base[chair->slots[o - 81]];
                else
                    palette_rule = true;
            } else if (o != 0) {
                palette_rule = true;
            }
            if (palette_rule && o <= limit && c >= 10 && c <= 245) colour = table[o][c];
            if (colour != base[c]) ++count;
            if (output) output[size_t(i) * size_t(t.width) + size_t(j)] = colour;
        }
    return count;
}

// The refresh of the transfer's pixels from live rows (bottom-up at `pitch`, the transfer's
// last row first, columns from 0): owners of changed pixels dropped, live bytes recorded.
inline void reference_refresh(uint8_t *indices, uint8_t *owner, int32_t plane_width,
                              const Transfer &t, const uint8_t *live, int32_t pitch) {
    for (int32_t i = 0; i < t.height; ++i)
        for (int32_t j = 0; j < t.width; ++j) {
            const size_t p = size_t(t.src_y + i) * size_t(plane_width) + size_t(t.src_x + j);
            const uint8_t b = live[size_t(t.height - 1 - i) * size_t(pitch) + size_t(t.src_x + j)];
            if (b != indices[p]) owner[p] = 0;
            indices[p] = b;
        }
}
