// The photo's colour rule written plainly, in the order it is stated, for the tests and the
// fuzz target to compare the photo kernels with.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "chair/chair_state.h"
#include "palettes/independent_palette.h"
#include "photo/photo_core.h"

// The 24-bit DIB of an 8-bit `dib` whose header was accepted, its picture at (x, y) of
// planes plane_width wide, written into `out` (40 + row24 * height bytes, row padding 0).
// Returns the number of pixels whose colour changed.
inline uint32_t reference_photo(const uint8_t *dib, const uint8_t *indices,
                                const uint8_t *owner, int32_t plane_width, int32_t x,
                                int32_t y, const palette_t *table, uint32_t palette_count,
                                const ChairColors *chair, uint8_t *out) {
    const auto get32 = [](const uint8_t *p) {
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
               uint32_t(p[3]) << 24;
    };
    const auto put32 = [](uint8_t *p, uint32_t v) {
        for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
    };
    const int32_t w = int32_t(get32(&dib[4])), h = int32_t(get32(&dib[8]));
    const uint32_t row8 = photo_row8(uint32_t(w)), row24 = photo_row24(uint32_t(w));
    std::memset(out, 0, 40 + size_t(row24) * h);
    put32(&out[0], 40);
    put32(&out[4], uint32_t(w));
    put32(&out[8], uint32_t(h));
    out[12] = 1;
    out[14] = 24;
    put32(&out[20], row24 * uint32_t(h));
    uint32_t changed = 0;
    for (int32_t j = 0; j < h; ++j)
        for (int32_t k = 0; k < w; ++k) {
            const uint8_t t = dib[1064 + size_t(h - 1 - j) * row8 + k];
            const uint32_t own_colour = get32(&dib[40 + 4 * t]) & 0xFFFFFF;
            uint32_t colour = own_colour;
            const size_t p = size_t(y + j) * plane_width + x + k;
            if (indices[p] == t) {
                const uint8_t o = owner[p];
                const uint32_t count = chair ? chair->count : 0;
                if (t != 253 && o > 80 && uint32_t(o - 81) < count)
                    colour = get32(&dib[40 + 4 * chair->slots[o - 81]]) & 0xFFFFFF;
                else if (o == 0)
                    colour = own_colour;
                else if (o <= palette_count && o <= 80 && t >= 10 && t <= 245)
                    colour = table[o][t] & 0xFFFFFF;
            }
            if (colour != own_colour) ++changed;
            uint8_t *px = &out[40 + size_t(h - 1 - j) * row24 + 3 * k];
            px[0] = uint8_t(colour);
            px[1] = uint8_t(colour >> 8);
            px[2] = uint8_t(colour >> 16);
        }
    return changed;
}
