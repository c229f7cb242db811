#include "render/visible_core.h"

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

int wg17_clip_transfer(const GameRect *source, const GameRect *destination, int32_t origin_x,
                       int32_t origin_y, int32_t plane_width, int32_t plane_height,
                       Transfer *out) {
    if (source == nullptr || destination == nullptr || out == nullptr) return 0;
    if (plane_width < 1 || plane_width > max_port_side) return 0;
    if (plane_height < 1 || plane_height > max_port_side) return 0;
    // 64-bit throughout: rectangle sides and origins may be any int32.
    int64_t w = int64_t(source->right) - source->left;
    int64_t h = int64_t(source->bottom) - source->top;
    if (w <= 0 || h <= 0) return 0;
    if (int64_t(destination->right) - destination->left != w ||
        int64_t(destination->bottom) - destination->top != h)
        return 0;
    int64_t sx = int64_t(source->left) + origin_x;
    int64_t sy = int64_t(source->top) + origin_y;
    int64_t dx = destination->left;
    int64_t dy = destination->top;
    if (sx < 0) {
        w += sx;
        dx -= sx;
        sx = 0;
    }
    if (sy < 0) {
        h += sy;
        dy -= sy;
        sy = 0;
    }
    if (sx >= plane_width || sy >= plane_height) return 0;
    if (w > plane_width - sx) w = plane_width - sx;
    if (h > plane_height - sy) h = plane_height - sy;
    if (dx < 0) {
        sx -= dx;
        w += dx;
        dx = 0;
    }
    if (dy < 0) {
        sy -= dy;
        h += dy;
        dy = 0;
    }
    if (w <= 0 || h <= 0) return 0;
    if (dx + w > max_destination_extent || dy + h > max_destination_extent) return 0;
    *out = Transfer{int32_t(sx), int32_t(sy), int32_t(dx), int32_t(dy), int32_t(w), int32_t(h)};
    return 1;
}

namespace {

struct ComposeContext {
    const uint32_t *base;
    const palette_t *table;
    uint32_t palette_limit;   // highest owner id that may select a palette
    const ChairColors *chair;
};

// Colour of one pixel. A palette id within the limit colours indices 10..245; a claimed
// chair code takes the base colour of its slot's index; everything else keeps the base
// colour. The palette is chosen with a mask rather than a branch: within an owned sprite
// the index alternates unpredictably between system colours and the custom range.
inline uint32_t colour_of(const ComposeContext &k, uint8_t c, uint8_t o) {
    if (o >= first_chair_code) {
        if (c != key_index && k.chair != nullptr && uint32_t(o - first_chair_code) < k.chair->count)
            return k.base[k.chair->slots[o - first_chair_code]];
        return k.base[c];   // never a palette id
    }
    const uintptr_t custom = uintptr_t(o != 0) & uintptr_t(o <= k.palette_limit) &
                             uintptr_t(uint32_t(c - 10) <= 235u);
    const uintptr_t base = uintptr_t(k.base);
    const uintptr_t palette = uintptr_t(k.table) + uintptr_t(o) * sizeof(palette_t);
    const uintptr_t source = base ^ ((base ^ palette) & (0 - custom));
    return reinterpret_cast<const uint32_t *>(source)[c];
}

#if defined(__SSE2__)
// 16 pixels whose owned lanes (`owned8`, all set bytes) have one palette id, the others
// none: the palette's entry for owned indices 10..245, the base entry elsewhere. Entries
// are fetched one by one (SSE2 has no gather); selection and counting run four pixels at a
// time without branches. `changed` collects, per lane, the pixels whose colour differs
// from the base colour.
template <bool Write>
inline void palette_block(const uint32_t *base, const uint32_t *palette, const uint8_t *ind,
                          __m128i owned8, uint32_t *out, __m128i &changed) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(ind));
    const __m128i shifted = _mm_sub_epi8(c, _mm_set1_epi8(10));
    const __m128i custom8 = _mm_and_si128(
        owned8, _mm_cmpeq_epi8(_mm_min_epu8(shifted, _mm_set1_epi8(char(235))), shifted));
    const __m128i lo16 = _mm_unpacklo_epi8(custom8, custom8);
    const __m128i hi16 = _mm_unpackhi_epi8(custom8, custom8);
    const __m128i custom[4] = {_mm_unpacklo_epi16(lo16, lo16), _mm_unpackhi_epi16(lo16, lo16),
                               _mm_unpacklo_epi16(hi16, hi16), _mm_unpackhi_epi16(hi16, hi16)};
    for (int q = 0; q < 4; ++q) {
        const uint8_t *i = ind + 4 * q;
        const __m128i b = _mm_setr_epi32(int(base[i[0]]), int(base[i[1]]), int(base[i[2]]),
                                         int(base[i[3]]));
        const __m128i p = _mm_setr_epi32(int(palette[i[0]]), int(palette[i[1]]),
                                         int(palette[i[2]]), int(palette[i[3]]));
        const __m128i m = custom[q];
        changed = _mm_sub_epi32(changed, _mm_andnot_si128(_mm_cmpeq_epi32(p, b), m));
        if (Write)
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 4 * q),
                             _mm_or_si128(_mm_and_si128(m, p), _mm_andnot_si128(m, b)));
    }
}

// 16 unowned pixels: their base colours, stored four at a time.
inline void base_block(const uint32_t *base, const uint8_t *ind, uint32_t *out) {
    for (int q = 0; q < 4; ++q) {
        const uint8_t *i = ind + 4 * q;
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 4 * q),
                         _mm_setr_epi32(int(base[i[0]]), int(base[i[1]]), int(base[i[2]]),
                                        int(base[i[3]])));
    }
}

inline int32_t lane_sum(__m128i v) {
    v = _mm_add_epi32(v, _mm_srli_si128(v, 8));
    v = _mm_add_epi32(v, _mm_srli_si128(v, 4));
    return _mm_cvtsi128_si32(v);
}
#endif

// One transfer row: colours into out (when Write), returns the count of changed pixels.
template <bool Write>
inline int32_t compose_row(const ComposeContext &k, const uint8_t *ind, const uint8_t *own,
                           int32_t n, uint32_t *out) {
    int32_t count = 0;
    int32_t j = 0;
#if defined(__SSE2__)
    __m128i changed = _mm_setzero_si128();
    for (; j + 16 <= n; j += 16) {
        const __m128i o = _mm_loadu_si128(reinterpret_cast<const __m128i *>(own + j));
        // 16 unowned pixels take base colours only and change nothing.
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(o, _mm_setzero_si128())) == 0xFFFF) {
            if (Write) base_block(k.base, ind + j, out + j);
            continue;
        }
        // 16 pixels owned by one palette id, or unowned, as inside and around a sprite
        // (its key pixels are never owned).
        const int unowned = _mm_movemask_epi8(_mm_cmpeq_epi8(o, _mm_setzero_si128()));
        const uint8_t first = own[j + __builtin_ctz(~unowned & 0xFFFF)];
        const __m128i owned8 = _mm_cmpeq_epi8(o, _mm_set1_epi8(char(first)));
        if (first <= k.palette_limit && (_mm_movemask_epi8(owned8) | unowned) == 0xFFFF) {
            palette_block<Write>(k.base, k.table[first].data(), ind + j, owned8,
                                 Write ? out + j : nullptr, changed);
            continue;
        }
        for (int32_t e = j; e < j + 16; ++e) {
            const uint32_t colour = colour_of(k, ind[e], own[e]);
            count += colour != k.base[ind[e]];
            if (Write) out[e] = colour;
        }
    }
    count += lane_sum(changed);
#endif
    for (; j < n; ++j) {
        const uint32_t colour = colour_of(k, ind[j], own[j]);
        count += colour != k.base[ind[j]];
        if (Write) out[j] = colour;
    }
    return count;
}

}  // namespace

int32_t wg26_compose_multi(const uint8_t *indices, const uint8_t *owner, int32_t plane_width,
                           int32_t plane_height, const Transfer *transfer,
                           const palette_t *base, const palette_t *table,
                           uint32_t palette_count, const ChairColors *chair, uint32_t *output,
                           uint32_t output_capacity) {
    if (indices == nullptr || owner == nullptr || transfer == nullptr || base == nullptr ||
        table == nullptr)
        return 0;
    if (plane_width <= 0 || plane_height <= 0) return 0;
    const Transfer t = *transfer;
    if (t.src_x < 0 || t.src_y < 0 || t.width <= 0 || t.height <= 0) return 0;
    if (int64_t(t.src_x) + t.width > plane_width || int64_t(t.src_y) + t.height > plane_height)
        return 0;
    if (uint64_t(output_capacity) < uint64_t(t.width) * uint64_t(t.height)) return 0;
    // Owner ids above 80 are never palette ids, whatever count the caller passes: the
    // table holds slots 0..80 only.
    const ComposeContext k{base->data(), table,
                           palette_count < max_palette_id ? palette_count : max_palette_id,
                           chair};
    int32_t count = 0;
    for (int32_t i = 0; i < t.height; ++i) {
        const size_t p = size_t(t.src_y + i) * size_t(plane_width) + size_t(t.src_x);
        if (output != nullptr)
            count += compose_row<true>(k, indices + p, owner + p, t.width,
                                       output + size_t(i) * size_t(t.width));
        else
            count += compose_row<false>(k, indices + p, owner + p, t.width, nullptr);
    }
    return count;
}
