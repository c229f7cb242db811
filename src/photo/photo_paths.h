// The rows of a photo as each processor path composes them (kernel_paths.photo_rows), with
// their arguments already checked by wg26_photo_compose. Platform-free.
#pragma once
#include <cstdint>
#include <cstring>

#include "chair/chair_state.h"
#include "palettes/independent_palette.h"
#include "render/render_types.h"

struct PhotoRows {
    const uint32_t *base;        // the DIB's 256 colours, 0x00RRGGBB
    const palette_t *table;      // palette id k at table[k]
    uint32_t palette_limit;      // highest owner id that may select a palette (at most 80)
    const ChairColors *chair;    // null when chair_count is 0
    uint32_t chair_count;
    int32_t width, height;
    // Memory row m of the 8-bit pixels (bottom-up: picture row height - 1 - m) at
    // src + m * row8, of the 24-bit pixels at out + m * row24; its plane bytes at
    // indices + m * plane_step and owner + m * plane_step (the step is negative: the planes
    // are top-down).
    const uint8_t *src;
    uint32_t row8;
    const uint8_t *indices;
    const uint8_t *owner;
    int32_t plane_step;
    uint8_t *out;
    uint32_t row24;
};

// The colour of a pixel whose recorded index is its DIB index t and whose owner is o: a
// claimed chair code gives the DIB's colour of its slot's index (not to the key index), a
// palette id its palette's entry for 10..245, its top byte ignored; else the DIB's colour.
inline uint32_t photo_owned_colour(const PhotoRows &k, uint8_t t, uint8_t o) {
    if (t != key_index && o >= first_chair_code && uint32_t(o - first_chair_code) < k.chair_count)
        return k.base[k.chair->slots[o - first_chair_code]];
    if (o != 0 && o <= k.palette_limit && uint32_t(t - 10) <= 235u)
        return k.table[o][t] & 0xFFFFFFu;
    return k.base[t];
}

// The colours that palette ids give each index in a photo, for the paths that look them up
// as 32-bit words, with photo_changed set where that is not the DIB's own colour: slot
// id % 8 holds the colours of palette `tag`, `exact` when they change the colour of every
// index 10..245 and of no other.
constexpr uint32_t photo_cached_palettes = 8;
constexpr uint32_t photo_changed = 1u << 24;

struct PhotoColours {
    const PhotoRows *rows;
    uint8_t tag[photo_cached_palettes];   // 0: empty (owner 0 is never cached)
    uint8_t exact[photo_cached_palettes];
    uint32_t custom[photo_cached_palettes][256];
};

void photo_colours_start(PhotoColours *k, const PhotoRows *rows);

// The slot holding the colours of palette id o (1..palette_limit), filled when needed.
uint32_t photo_palette_slot(PhotoColours *k, uint8_t o);

// A pixel's blue, green and red, and a 0 into the byte after them, which is the next
// pixel's (written after it) or row padding; the last pixel of a row, three bytes.
inline void photo_put_pixel(uint8_t *out, uint32_t colour) { std::memcpy(out, &colour, 4); }

inline void photo_put_last_pixel(uint8_t *out, uint32_t colour) {
    out[0] = uint8_t(colour);
    out[1] = uint8_t(colour >> 8);
    out[2] = uint8_t(colour >> 16);
}

// The colour of a pixel of DIB index t, recorded index `recorded` and owner o; `changed`
// counts it when that is not the DIB's own colour.
inline uint32_t photo_pixel(const PhotoRows &k, uint8_t t, uint8_t recorded, uint8_t o,
                            uint32_t *changed) {
    const uint32_t colour = recorded == t ? photo_owned_colour(k, t, o) : k.base[t];
    *changed += colour != k.base[t];
    return colour;
}

// Each writes every row, its padding bytes 0, and returns the number of pixels whose
// colour changed.
uint32_t photo_rows_sse2(const PhotoRows &rows);
uint32_t photo_rows_avx2(const PhotoRows &rows);
uint32_t photo_rows_avx512(const PhotoRows &rows);
