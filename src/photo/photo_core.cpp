#include "photo/photo_core.h"

#include <bit>
#include <cstddef>
#include <cstring>

#include "render/render_types.h"
#include "texture/texture_index_core.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Pixels are stored as the low three bytes of a 32-bit colour.
static_assert(std::endian::native == std::endian::little);

namespace {

uint32_t le16(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t le32(const uint8_t *p) { return le16(p) | le16(p + 2) << 16; }

void put16(uint8_t *p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void put32(uint8_t *p, uint32_t v) {
    put16(p, v);
    put16(p + 2, v >> 16);
}

constexpr uint32_t cached_palettes = 8;
constexpr uint32_t changed_flag = 1u << 24;

struct PhotoContext {
    uint32_t base[256];         // the DIB's own colours, 0x00RRGGBB
    const palette_t *table;
    uint32_t palette_limit;     // highest owner id that may select a palette
    const ChairColors *chair;
    uint32_t chair_count;
    // The colours that a palette id gives each index in a photo, with changed_flag set
    // where that is not the DIB's own colour; slot id % 8 holds the table of palette `tag`.
    // A table is `exact` when it changes the colour of every index 10..245 and of no other.
    uint8_t tag[cached_palettes];
    uint8_t exact[cached_palettes];
    uint32_t custom[cached_palettes][256];
};

// The colour table of palette id o (1..palette_limit) as a photo shows it.
uint32_t custom_slot(PhotoContext &k, uint8_t o) {
    const uint32_t slot = o % cached_palettes;
    if (k.tag[slot] == o) return slot;
    uint32_t *colours = k.custom[slot];
    uint8_t exact = 1;
    for (uint32_t c = 0; c < 256; ++c) {
        const bool custom = c >= 10 && c <= 245;
        const uint32_t colour = custom ? k.table[o][c] & 0xFFFFFFu : k.base[c];
        const bool differs = colour != k.base[c];
        colours[c] = colour | (differs ? changed_flag : 0);
        if (differs != custom) exact = 0;
    }
    k.tag[slot] = o;
    k.exact[slot] = exact;
    return slot;
}

// Colour of a pixel whose recorded index is its DIB index t and whose owner is o.
inline uint32_t owned_colour(const PhotoContext &k, uint8_t t, uint8_t o) {
    if (t != key_index && o >= first_chair_code && uint32_t(o - first_chair_code) < k.chair_count)
        return k.base[k.chair->slots[o - first_chair_code]];
    // Palette entries are 0x00RRGGBB whatever their top byte holds, as in custom_slot.
    if (o != 0 && o <= k.palette_limit && uint32_t(t - 10) <= 235u)
        return k.table[o][t] & 0xFFFFFFu;
    return k.base[t];
}

// Blue, green, red, and a 0 into the byte after them, which is the next pixel's (written
// after it) or row padding.
inline void put_pixel(uint8_t *out, uint32_t colour) { std::memcpy(out, &colour, 4); }

inline void put_last_pixel(uint8_t *out, uint32_t colour) {
    out[0] = uint8_t(colour);
    out[1] = uint8_t(colour >> 8);
    out[2] = uint8_t(colour >> 16);
}

inline uint32_t pixel(const PhotoContext &k, uint8_t t, uint8_t recorded, uint8_t o,
                      uint32_t *changed) {
    const uint32_t colour = recorded == t ? owned_colour(k, t, o) : k.base[t];
    *changed += colour != k.base[t];
    return colour;
}

// One row of w pixels: DIB indices `src`, plane bytes `ind` and `own`. Returns the number of
// pixels whose colour changed.
uint32_t compose_row(PhotoContext &k, const uint8_t *__restrict src, const uint8_t *__restrict ind,
                     const uint8_t *__restrict own, int32_t w, uint8_t *__restrict out) {
    uint32_t changed = 0;
    const int32_t last = w - 1;   // written with three bytes: nothing follows it in the row
    int32_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    // The palette id of the last block that took a palette table, and that table: blocks in
    // a row of one sprite reuse them without looking anything up.
    __m128i current = zero;
    const uint32_t *colours = k.base;
    uint8_t exact = 0;
    for (; i + 16 <= last; i += 16) {
        uint8_t *at = out + 3 * i;
        const __m128i o = _mm_loadu_si128(reinterpret_cast<const __m128i *>(own + i));
        const int unowned = _mm_movemask_epi8(_mm_cmpeq_epi8(o, zero));
        if (unowned == 0xFFFF) {
            for (int e = 0; e < 16; ++e) put_pixel(at + 3 * e, k.base[src[i + e]]);
            continue;
        }
        // Pixels that can change: owned and recorded with the index the DIB shows.
        const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i));
        const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i *>(ind + i));
        const int claimed = _mm_movemask_epi8(_mm_cmpeq_epi8(r, t)) & ~unowned;
        if (claimed == 0) {
            for (int e = 0; e < 16; ++e) put_pixel(at + 3 * e, k.base[src[i + e]]);
            continue;
        }
        // In and around a sprite: the claimed pixels belong to one palette id and take its
        // table, the others their own colours.
        if ((_mm_movemask_epi8(_mm_cmpeq_epi8(o, current)) & claimed) != claimed) {
            const uint8_t first = own[i + __builtin_ctz(unsigned(claimed))];
            const __m128i id = _mm_set1_epi8(char(first));
            if (first > k.palette_limit ||
                (_mm_movemask_epi8(_mm_cmpeq_epi8(o, id)) & claimed) != claimed) {
                for (int e = 0; e < 16; ++e)
                    put_pixel(at + 3 * e, pixel(k, src[i + e], ind[i + e], own[i + e], &changed));
                continue;
            }
            const uint32_t slot = custom_slot(k, first);
            current = id;
            colours = k.custom[slot];
            exact = k.exact[slot];
        }
        if (claimed == 0xFFFF && exact) {
            // Exactly the indices 10..245 change: counted without looking at the colours.
            const __m128i shifted = _mm_sub_epi8(t, _mm_set1_epi8(10));
            const __m128i custom =
                _mm_cmpeq_epi8(_mm_min_epu8(shifted, _mm_set1_epi8(char(235))), shifted);
            changed += uint32_t(__builtin_popcount(unsigned(_mm_movemask_epi8(custom))));
            for (int e = 0; e < 16; ++e) put_pixel(at + 3 * e, colours[src[i + e]]);
            continue;
        }
        // The table's changed flag lands in the byte after each pixel, which the next pixel
        // overwrites.
        for (int e = 0; e < 16; ++e) {
            const uint32_t *from = (claimed >> e) & 1 ? colours : k.base;
            const uint32_t colour = from[src[i + e]];
            changed += colour >> 24;
            put_pixel(at + 3 * e, colour);
        }
    }
#endif
    for (; i < last; ++i) put_pixel(out + 3 * i, pixel(k, src[i], ind[i], own[i], &changed));
    put_last_pixel(out + 3 * last, pixel(k, src[last], ind[last], own[last], &changed));
    return changed;
}

void write_header(uint8_t *out, int32_t width, int32_t height) {
    std::memset(out, 0, photo_dib::header_size);
    put32(out, photo_dib::header_size);
    put32(out + photo_dib::width, uint32_t(width));
    put32(out + photo_dib::height, uint32_t(height));
    put16(out + photo_dib::planes, 1);
    put16(out + photo_dib::bit_count, 24);
    put32(out + photo_dib::image_size, photo_row24(uint32_t(width)) * uint32_t(height));
}

}  // namespace

uint32_t wg21_photo_size(const uint8_t *dib, uint32_t length, int32_t *width, int32_t *height) {
    if (width == nullptr || height == nullptr) return 0;
    int32_t w = 0, h = 0;
    if (!wgtex_dib_layout(dib, length, &w, &h, nullptr, nullptr)) return 0;
    if (uint64_t(w) * uint64_t(h) > photo_dib::max_pixels) return 0;
    *width = w;
    *height = h;
    return photo_dib::pixels24 + photo_row24(uint32_t(w)) * uint32_t(h);
}

uint32_t wg26_photo_compose(const uint8_t *dib, uint32_t length, const uint8_t *indices,
                            const uint8_t *owner, int32_t plane_width, int32_t plane_height,
                            int32_t x, int32_t y, const palette_t *table,
                            uint32_t palette_count, const ChairColors *chair, uint8_t *output,
                            uint32_t capacity) {
    int32_t w = 0, h = 0;
    const uint32_t size = wg21_photo_size(dib, length, &w, &h);
    if (size == 0 || indices == nullptr || owner == nullptr || table == nullptr ||
        output == nullptr || capacity < size)
        return 0;
    if (plane_width < 1 || plane_width > max_port_side || plane_height < 1 ||
        plane_height > max_port_side ||
        uint64_t(plane_width) * uint64_t(plane_height) > plane_capacity)
        return 0;
    if (x < 0 || y < 0 || x >= plane_width || y >= plane_height || plane_width - x < w ||
        plane_height - y < h)
        return 0;

    static_assert(sizeof(PhotoContext) < 12 * 1024, "the context lives on the stack");
    PhotoContext k;
    for (uint32_t c = 0; c < 256; ++c)
        k.base[c] = le32(dib + photo_dib::header_size + 4 * c) & 0xFFFFFFu;
    k.table = table;
    // The table holds palette ids 0..80 only, whatever count the caller passes.
    k.palette_limit = palette_count < max_palette_id ? palette_count : max_palette_id;
    k.chair = chair;
    k.chair_count = chair != nullptr ? chair->count : 0;
    std::memset(k.tag, 0, sizeof k.tag);   // owner 0 is never cached

    write_header(output, w, h);
    const uint32_t row8 = photo_row8(uint32_t(w)), row24 = photo_row24(uint32_t(w));
    const uint32_t pixel_bytes = 3 * uint32_t(w);
    uint32_t changed = 0;
    // Memory row m of both DIBs is picture row h - 1 - m, plane row y + h - 1 - m.
    for (int32_t m = 0; m < h; ++m) {
        const uint8_t *src = dib + photo_dib::pixels8 + size_t(m) * row8;
        uint8_t *out = output + photo_dib::pixels24 + size_t(m) * row24;
        const size_t p = size_t(y + h - 1 - m) * size_t(plane_width) + size_t(x);
        changed += compose_row(k, src, indices + p, owner + p, w, out);
        std::memset(out + pixel_bytes, 0, row24 - pixel_bytes);
    }
    return changed;
}
