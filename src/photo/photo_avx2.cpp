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

// The palette id of the last block that took a palette's colours, and those colours:
// blocks in a row of one sprite reuse them without looking anything up.
struct Current {
    __m256i id;
    const uint32_t *colours;
    uint8_t exact;
};

// The 32 pixels from `at` (none of them the row's last), written with four bytes each;
// those before `done` were composed already and are not counted again.
CW_AVX2 uint32_t photo_block(PhotoColours &k, Current &cur, const uint8_t *__restrict src,
                             const uint8_t *__restrict ind, const uint8_t *__restrict own,
                             uint8_t *__restrict out, int32_t at, int32_t done) {
    const PhotoRows &rows = *k.rows;
    const uint32_t *base = rows.base;
    uint8_t *to = out + 3 * at;
    src += at, ind += at, own += at;
    const __m256i o = load(own);
    const uint32_t unowned =
        uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(o, _mm256_setzero_si256())));
    if (unowned == ~0u) {
        for (int32_t e = 0; e < block; ++e) photo_put_pixel(to + 3 * e, base[src[e]]);
        return 0;
    }
    // Pixels that can change: owned and recorded with the index the DIB shows.
    const __m256i t = load(src);
    const uint32_t claimed =
        uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(load(ind), t))) & ~unowned;
    if (claimed == 0) {
        for (int32_t e = 0; e < block; ++e) photo_put_pixel(to + 3 * e, base[src[e]]);
        return 0;
    }
    uint32_t changed = 0;
    // In and around a sprite: the claimed pixels belong to one palette id and take its
    // colours, the others their own.
    if ((uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(o, cur.id))) & claimed) != claimed) {
        const uint8_t first = own[__builtin_ctz(claimed)];
        const __m256i id = _mm256_set1_epi8(char(first));
        if (first > rows.palette_limit ||
            (uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(o, id))) & claimed) != claimed) {
            for (int32_t e = 0; e < block; ++e) {
                uint32_t c = 0;
                photo_put_pixel(to + 3 * e, photo_pixel(rows, src[e], ind[e], own[e], &c));
                if (e >= done) changed += c;
            }
            return changed;
        }
        const uint32_t slot = photo_palette_slot(&k, first);
        cur = Current{id, k.custom[slot], k.exact[slot]};
    }
    if (claimed == ~0u && cur.exact) {
        // Exactly the indices 10..245 change: counted without looking at the colours.
        const __m256i shifted = _mm256_sub_epi8(t, _mm256_set1_epi8(10));
        const __m256i custom =
            _mm256_cmpeq_epi8(_mm256_min_epu8(shifted, _mm256_set1_epi8(char(235))), shifted);
        const uint32_t bits = uint32_t(_mm256_movemask_epi8(custom));
        changed += uint32_t(__builtin_popcount(done > 0 ? bits >> done << done : bits));
        for (int32_t e = 0; e < block; ++e) photo_put_pixel(to + 3 * e, cur.colours[src[e]]);
        return changed;
    }
    // The changed flag lands in the byte after each pixel, which the next pixel overwrites.
    for (int32_t e = 0; e < block; ++e) {
        const uint32_t *from = (claimed >> e) & 1 ? cur.colours : base;
        const uint32_t colour = from[src[e]];
        if (e >= done) changed += colour >> 24;
        photo_put_pixel(to + 3 * e, colour);
    }
    return changed;
}

// One row of w pixels: DIB indices `src`, plane bytes `ind` and `own`. Returns the number of
// pixels whose colour changed.
CW_AVX2 uint32_t photo_row(PhotoColours &k, const uint8_t *__restrict src,
                           const uint8_t *__restrict ind, const uint8_t *__restrict own,
                           int32_t w, uint8_t *__restrict out) {
    const PhotoRows &rows = *k.rows;
    uint32_t changed = 0;
    const int32_t last = w - 1;   // written with three bytes: nothing follows it in the row
    Current cur{_mm256_setzero_si256(), rows.base, 0};
    int32_t i = 0;
    for (; i + block <= last; i += block) changed += photo_block(k, cur, src, ind, own, out, i, 0);
    // The rest but the last pixel: the last whole block again, counting only what is new.
    // Composing a pixel twice writes the same colour.
    if (i < last && last >= block) {
        changed += photo_block(k, cur, src, ind, own, out, last - block, i - (last - block));
        i = last;
    }
    for (; i < last; ++i)
        photo_put_pixel(out + 3 * i, photo_pixel(rows, src[i], ind[i], own[i], &changed));
    photo_put_last_pixel(out + 3 * last,
                         photo_pixel(rows, src[last], ind[last], own[last], &changed));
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
