// The colour rule of composition written plainly, in the order it is stated, for the
// tests and the fuzz target to compare the composition kernels with.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "chair/chair_state.h"
#include "palettes/independent_palette.h"
#include "render/render_types.h"
#include "render/visible_core.h"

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

// A base palette of greys and four palettes (ids 1..4) each of whose entries differs from it.
struct ReferencePalettes {
    palette_t base;
    palette_t table[5];
    ReferencePalettes() : base(), table() {
        for (uint32_t i = 0; i < 256; ++i) base[i] = i * 0x010101u;
        for (uint32_t id = 1; id <= 4; ++id)
            for (uint32_t i = 0; i < 256; ++i) table[id][i] = 0x800000u | id << 8 | i;
    }
};

// What presentation shows of a width x height plane: every row composed, but a row outside
// the row range, or (with `spans`) with an empty span, shows base colours only, and so do
// the columns outside a row's span, as the presentation's row and column tests make it.
inline std::vector<uint32_t> reference_shown(const std::vector<uint8_t> &indices,
                                             const std::vector<uint8_t> &owner, int32_t w,
                                             int32_t h, const RowRange &rows,
                                             const std::vector<ColumnSpan> *spans,
                                             const palette_t &base, const palette_t *table,
                                             uint32_t count, const ChairColors *chair = nullptr) {
    std::vector<uint32_t> out(size_t(w) * h);
    const std::vector<uint8_t> nobody(size_t(w) * h, 0);
    const ChairColors none{};
    for (int32_t r = 0; r < h; ++r) {
        bool owned = r >= rows.first && r <= rows.last;
        if (owned && spans) owned = (*spans)[r].begin < (*spans)[r].end;
        const Transfer t{0, r, 0, r, w, 1};
        wg26_compose_multi(indices.data(), owned ? owner.data() : nobody.data(), w, h, &t, &base,
                           table, count, chair ? chair : &none, out.data() + size_t(r) * w,
                           uint32_t(w));
        if (owned && spans)   // columns outside the span are read as unowned
            for (int32_t x = 0; x < w; ++x)
                if (x < (*spans)[r].begin || x >= (*spans)[r].end)
                    out[size_t(r) * w + x] = base[indices[size_t(r) * w + x]];
    }
    return out;
}
