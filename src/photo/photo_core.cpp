#include "photo/photo_core.h"

#include <bit>
#include <cstddef>
#include <cstring>

#include "os/kernel_paths.h"
#include "photo/photo_paths.h"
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

// The per-pixel rule and the colours of the palettes, from the one rule of every path.
struct PhotoContext {
    const PhotoRows &rows;
    const uint32_t *base;
    uint32_t palette_limit;
    PhotoColours colours;
};

inline void put_pixel(uint8_t *out, uint32_t colour) { photo_put_pixel(out, colour); }
inline void put_last_pixel(uint8_t *out, uint32_t colour) { photo_put_last_pixel(out, colour); }

inline uint32_t pixel(const PhotoContext &k, uint8_t t, uint8_t recorded, uint8_t o,
                      uint32_t *changed) {
    return photo_pixel(k.rows, t, recorded, o, changed);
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
            const uint32_t slot = photo_palette_slot(&k.colours, first);
            current = id;
            colours = k.colours.custom[slot];
            exact = k.colours.exact[slot];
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

    uint32_t base[256];
    for (uint32_t c = 0; c < 256; ++c)
        base[c] = le32(dib + photo_dib::header_size + 4 * c) & 0xFFFFFFu;
    write_header(output, w, h);
    PhotoRows rows;
    rows.base = base;
    rows.table = table;
    // The table holds palette ids 0..80 only, whatever count the caller passes.
    rows.palette_limit = palette_count < max_palette_id ? palette_count : max_palette_id;
    rows.chair_count = chair != nullptr ? chair->count : 0;
    rows.chair = rows.chair_count != 0 ? chair : nullptr;
    rows.width = w;
    rows.height = h;
    rows.src = dib + photo_dib::pixels8;
    rows.row8 = photo_row8(uint32_t(w));
    // Memory row m of both DIBs is picture row h - 1 - m, plane row y + h - 1 - m.
    const size_t p = size_t(y + h - 1) * size_t(plane_width) + size_t(x);
    rows.indices = indices + p;
    rows.owner = owner + p;
    rows.plane_step = -plane_width;
    rows.out = output + photo_dib::pixels24;
    rows.row24 = photo_row24(uint32_t(w));
    return kernel_paths.photo_rows(rows);
}

void photo_colours_start(PhotoColours *k, const PhotoRows *rows) {
    k->rows = rows;
    std::memset(k->tag, 0, sizeof k->tag);
}

uint32_t photo_palette_slot(PhotoColours *k, uint8_t o) {
    const uint32_t slot = o % photo_cached_palettes;
    if (k->tag[slot] == o) return slot;
    const PhotoRows &rows = *k->rows;
    uint32_t *colours = k->custom[slot];
    uint8_t exact = 1;
    for (uint32_t c = 0; c < 256; ++c) {
        const bool custom = c >= 10 && c <= 245;
        const uint32_t colour = photo_owned_colour(rows, uint8_t(c), o);
        const bool differs = colour != rows.base[c];
        colours[c] = colour | (differs ? photo_changed : 0);
        if (differs != custom) exact = 0;
    }
    k->tag[slot] = o;
    k->exact[slot] = exact;
    return slot;
}

uint32_t photo_rows_sse2(const PhotoRows &rows) {
    static_assert(sizeof(PhotoContext) < 12 * 1024, "the context lives on the stack");
    PhotoContext k{rows, rows.base, rows.palette_limit, {}};
    photo_colours_start(&k.colours, &rows);

    const int32_t w = rows.width;
    const uint32_t pixel_bytes = 3 * uint32_t(w);
    uint32_t changed = 0;
    for (int32_t m = 0; m < rows.height; ++m) {
        const uint8_t *src = rows.src + size_t(m) * rows.row8;
        uint8_t *out = rows.out + size_t(m) * rows.row24;
        const ptrdiff_t p = ptrdiff_t(m) * rows.plane_step;
        changed += compose_row(k, src, rows.indices + p, rows.owner + p, w, out);
        std::memset(out + pixel_bytes, 0, rows.row24 - pixel_bytes);
    }
    return changed;
}
