// The photo's rows with 256-bit vectors: blocks of 32 pixels are sorted by their owners and
// records with AVX2, and their colours looked up and stored pixel by pixel. The functions
// carry their own target, so the rest of the module stays SSE2.
#include "os/kernel_paths.h"
#include "photo/photo_paths.h"

#if CW_X86
#include <immintrin.h>

#include <cstddef>
#include <cstring>

#define CW_AVX2 __attribute__((target("avx2,popcnt"), always_inline)) inline

namespace {

constexpr int32_t block = 32;

CW_AVX2 __m256i load(const uint8_t *p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
}

// One row of w pixels: DIB indices `src`, plane bytes `ind` and `own`. Returns the number of
// pixels whose colour changed.
CW_AVX2 uint32_t photo_row(PhotoColours &k, const uint8_t *__restrict src,
                           const uint8_t *__restrict ind, const uint8_t *__restrict own,
                           int32_t w, uint8_t *__restrict out) {
    const PhotoRows &rows = *k.rows;
    const uint32_t *base = rows.base;
    uint32_t changed = 0;
    const int32_t last = w - 1;   // written with three bytes: nothing follows it in the row
    int32_t i = 0;
    const __m256i zero = _mm256_setzero_si256();
    // The palette id of the last block that took a palette's colours, and those colours:
    // blocks in a row of one sprite reuse them without looking anything up.
    __m256i current = zero;
    const uint32_t *colours = base;
    uint8_t exact = 0;
    for (; i + block <= last; i += block) {
        uint8_t *at = out + 3 * i;
        const __m256i o = load(own + i);
        const uint32_t unowned = uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(o, zero)));
        // Pixels that can change: owned and recorded with the index the DIB shows.
        const __m256i t = load(src + i);
        const uint32_t claimed =
            unowned == ~0u ? 0
                           : uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(load(ind + i), t))) &
                                 ~unowned;
        if (claimed == 0) {
            for (int32_t e = 0; e < block; ++e) photo_put_pixel(at + 3 * e, base[src[i + e]]);
            continue;
        }
        // In and around a sprite: the claimed pixels belong to one palette id and take its
        // colours, the others their own.
        if ((uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(o, current))) & claimed) != claimed) {
            const uint8_t first = own[i + __builtin_ctz(claimed)];
            const __m256i id = _mm256_set1_epi8(char(first));
            if (first > rows.palette_limit ||
                (uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(o, id))) & claimed) != claimed) {
                for (int32_t e = 0; e < block; ++e)
                    photo_put_pixel(at + 3 * e,
                                    photo_pixel(rows, src[i + e], ind[i + e], own[i + e], &changed));
                continue;
            }
            const uint32_t slot = photo_palette_slot(&k, first);
            current = id;
            colours = k.custom[slot];
            exact = k.exact[slot];
        }
        if (claimed == ~0u && exact) {
            // Exactly the indices 10..245 change: counted without looking at the colours.
            const __m256i shifted = _mm256_sub_epi8(t, _mm256_set1_epi8(10));
            const __m256i custom =
                _mm256_cmpeq_epi8(_mm256_min_epu8(shifted, _mm256_set1_epi8(char(235))), shifted);
            changed += uint32_t(__builtin_popcount(uint32_t(_mm256_movemask_epi8(custom))));
            for (int32_t e = 0; e < block; ++e) photo_put_pixel(at + 3 * e, colours[src[i + e]]);
            continue;
        }
        // The changed flag lands in the byte after each pixel, which the next pixel
        // overwrites.
        for (int32_t e = 0; e < block; ++e) {
            const uint32_t *from = (claimed >> e) & 1 ? colours : base;
            const uint32_t colour = from[src[i + e]];
            changed += colour >> 24;
            photo_put_pixel(at + 3 * e, colour);
        }
    }
    for (; i < last; ++i)
        photo_put_pixel(out + 3 * i, photo_pixel(rows, src[i], ind[i], own[i], &changed));
    photo_put_last_pixel(out + 3 * last, photo_pixel(rows, src[last], ind[last], own[last], &changed));
    return changed;
}

__attribute__((target("avx2,popcnt"))) uint32_t photo_all(PhotoColours &k) {
    const PhotoRows &rows = *k.rows;
    const uint32_t pixel_bytes = 3 * uint32_t(rows.width);
    uint32_t changed = 0;
    for (int32_t m = 0; m < rows.height; ++m) {
        const uint8_t *src = rows.src + size_t(m) * rows.row8;
        uint8_t *out = rows.out + size_t(m) * rows.row24;
        const ptrdiff_t p = ptrdiff_t(m) * rows.plane_step;
        changed += photo_row(k, src, rows.indices + p, rows.owner + p, rows.width, out);
        std::memset(out + pixel_bytes, 0, rows.row24 - pixel_bytes);
    }
    return changed;
}

}  // namespace

uint32_t photo_rows_avx2(const PhotoRows &rows) {
    static_assert(sizeof(PhotoColours) < 12 * 1024, "the colours live on the stack");
    PhotoColours k;
    photo_colours_start(&k, &rows);
    return photo_all(k);
}

#else

uint32_t photo_rows_avx2(const PhotoRows &rows) { return photo_rows_sse2(rows); }

#endif
