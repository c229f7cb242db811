// The composition rows with 256-bit vectors: blocks of 32 pixels (and what is left of a
// row, 16 at a time) are refreshed and sorted by their owners with AVX2, and their colours
// looked up entry by entry (on the processors that have AVX2, a gather costs what its loads
// cost, or far more). The functions carry their own target, so the rest of the module
// stays SSE2.
#include "os/kernel_paths.h"
#include "render/compose_paths.h"
#include "render/compose_table.h"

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

CW_AVX2 void store(uint8_t *p, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), v);
}

// A block of unowned pixels: row 0, whose entries carry no flag; the indices read four at
// a time.
CW_AVX2 void base_pixels(const uint32_t *row0, const uint8_t *c, uint32_t *out) {
#pragma GCC unroll 8
    for (int32_t e = 0; e < block; e += 4) {
        uint32_t four;
        std::memcpy(&four, c + e, 4);
        out[e] = row0[four & 0xFF];
        out[e + 1] = row0[(four >> 8) & 0xFF];
        out[e + 2] = row0[(four >> 16) & 0xFF];
        out[e + 3] = row0[four >> 24];
    }
}

// A block whose entries all come from one row of the table.
template <bool Write>
CW_AVX2 int32_t row_pixels(const uint32_t *row, const uint8_t *c, uint32_t *out) {
    uint32_t changed = 0;
#pragma GCC unroll 8
    for (int32_t e = 0; e < block; e += 4) {
        uint32_t four;
        std::memcpy(&four, c + e, 4);
        const uint32_t e0 = row[four & 0xFF], e1 = row[(four >> 8) & 0xFF];
        const uint32_t e2 = row[(four >> 16) & 0xFF], e3 = row[four >> 24];
        changed += (e0 >> 31) + (e1 >> 31) + (e2 >> 31) + (e3 >> 31);
        if (Write) {
            out[e] = e0 & compose_colour_mask;
            out[e + 1] = e1 & compose_colour_mask;
            out[e + 2] = e2 & compose_colour_mask;
            out[e + 3] = e3 & compose_colour_mask;
        }
    }
    return int32_t(changed);
}

// Four entries picked by the 16-bit keys (owner << 8 | index) in lanes k..k + 3 of `keys`.
#define CW_ENTRIES(keys, k)                                                                   \
    _mm_setr_epi32(int(table[_mm_extract_epi16(keys, k)]),                                    \
                   int(table[_mm_extract_epi16(keys, k + 1)]),                                \
                   int(table[_mm_extract_epi16(keys, k + 2)]),                                \
                   int(table[_mm_extract_epi16(keys, k + 3)]))

// 16 pixels looked up by owner and index each; returns their flags, one bit per pixel.
template <bool Write>
CW_AVX2 uint32_t keyed16(const uint32_t *table, __m128i c, __m128i o, uint32_t *out) {
    const __m128i lo = _mm_unpacklo_epi8(c, o), hi = _mm_unpackhi_epi8(c, o);
    const __m128i e[4] = {CW_ENTRIES(lo, 0), CW_ENTRIES(lo, 4), CW_ENTRIES(hi, 0),
                          CW_ENTRIES(hi, 4)};
    const __m128i colour = _mm_set1_epi32(int(compose_colour_mask));
    uint32_t flags = 0;
    for (int q = 0; q < 4; ++q) {
        flags |= uint32_t(_mm_movemask_ps(_mm_castsi128_ps(e[q]))) << (4 * q);
        if (Write)
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 4 * q),
                             _mm_and_si128(e[q], colour));
    }
    return flags;
}
#undef CW_ENTRIES

// 16 pixels of one owner's row; returns their flags, one bit per pixel.
template <bool Write>
CW_AVX2 uint32_t row16(const uint32_t *row, const uint8_t *c, uint32_t *out) {
    uint32_t flags = 0;
#pragma GCC unroll 4
    for (int32_t e = 0; e < 16; e += 4) {
        uint32_t four;
        std::memcpy(&four, c + e, 4);
        const uint32_t e0 = row[four & 0xFF], e1 = row[(four >> 8) & 0xFF];
        const uint32_t e2 = row[(four >> 16) & 0xFF], e3 = row[four >> 24];
        flags |= (e0 >> 31 | (e1 >> 31) << 1 | (e2 >> 31) << 2 | (e3 >> 31) << 3) << e;
        if (Write) {
            out[e] = e0 & compose_colour_mask;
            out[e + 1] = e1 & compose_colour_mask;
            out[e + 2] = e2 & compose_colour_mask;
            out[e + 3] = e3 & compose_colour_mask;
        }
    }
    return flags;
}

// A block of several owners, each half of 16 pixels by itself: unowned, of one owner, or
// looked up pixel by pixel. Returns the number of changed pixels.
template <bool Write>
CW_AVX2 int32_t mixed_pixels(const uint32_t *table, const uint8_t *cb, __m256i c, __m256i o,
                             uint32_t *out) {
    uint32_t flags = 0;
    for (int32_t h = 0; h < 2; ++h) {
        const __m128i oh = h == 0 ? _mm256_castsi256_si128(o) : _mm256_extracti128_si256(o, 1);
        const __m128i ch = h == 0 ? _mm256_castsi256_si128(c) : _mm256_extracti128_si256(c, 1);
        uint32_t *oo = Write ? out + 16 * h : nullptr;
        uint32_t f = 0;
        if (_mm_testz_si128(oh, oh)) {
            if (Write)
                for (int32_t e = 0; e < 16; ++e) oo[e] = table[cb[16 * h + e]];
        } else {
            const uint8_t first = uint8_t(_mm_cvtsi128_si32(oh));
            const __m128i same = _mm_cmpeq_epi8(oh, _mm_set1_epi8(char(first)));
            f = _mm_movemask_epi8(same) == 0xFFFF
                    ? row16<Write>(table + (uint32_t(first) << 8), cb + 16 * h, oo)
                    : keyed16<Write>(table, ch, oh, oo);
        }
        flags |= f << (16 * h);
    }
    return __builtin_popcount(flags);
}

// 16 pixels from `at` with 128-bit vectors, for what a row leaves after its blocks of 32;
// those before `done` were composed already and are not counted again.
template <bool Write, bool Refresh>
CW_AVX2 int32_t compose16(const uint32_t *table, uint8_t *ind, uint8_t *own,
                          const uint8_t *colour_of, uint32_t *out, int32_t at, int32_t done) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(colour_of + at));
    __m128i o = _mm_loadu_si128(reinterpret_cast<const __m128i *>(own + at));
    if (Refresh) {
        const __m128i kept =
            _mm_cmpeq_epi8(c, _mm_loadu_si128(reinterpret_cast<const __m128i *>(ind + at)));
        if (_mm_movemask_epi8(kept) != 0xFFFF) {
            o = _mm_and_si128(o, kept);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(own + at), o);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(ind + at), c);
        }
    }
    uint32_t *ob = Write ? out + at : nullptr;
    uint32_t flags = 0;
    if (_mm_testz_si128(o, o)) {
        if (Write)
            for (int32_t e = 0; e < 16; ++e) ob[e] = table[colour_of[at + e]];
    } else {
        const uint8_t first = uint8_t(_mm_cvtsi128_si32(o));
        const __m128i same = _mm_cmpeq_epi8(o, _mm_set1_epi8(char(first)));
        flags = _mm_movemask_epi8(same) == 0xFFFF
                    ? row16<Write>(table + (uint32_t(first) << 8), colour_of + at, ob)
                    : keyed16<Write>(table, c, o, ob);
    }
    return __builtin_popcount(flags >> done << done);
}

// One row of n pixels. With Refresh the colours are those of the live bytes, which first
// become the recorded indices (dropping the owners of pixels that changed).
template <bool Write, bool Refresh>
CW_AVX2 int32_t compose_row(const uint32_t *table, uint8_t *ind, uint8_t *own,
                            const uint8_t *live, int32_t n, uint32_t *out) {
    const uint8_t *colour_of = Refresh ? live : ind;
    int32_t count = 0;
    int32_t j = 0;
    for (; j + block <= n; j += block) {
        const __m256i c = load(colour_of + j);
        __m256i o = load(own + j);
        if (Refresh) {
            const __m256i kept = _mm256_cmpeq_epi8(c, load(ind + j));
            if (_mm256_movemask_epi8(kept) != -1) {
                o = _mm256_and_si256(o, kept);
                store(own + j, o);
                store(ind + j, c);
            }
        }
        const uint8_t *cb = colour_of + j;
        uint32_t *ob = Write ? out + j : nullptr;
        if (_mm256_testz_si256(o, o)) {
            // Unowned: row 0, whose entries carry no flag.
            if (Write) base_pixels(table, cb, ob);
        } else {
            const uint8_t first = own[j];
            const __m256i same = _mm256_cmpeq_epi8(o, _mm256_set1_epi8(char(first)));
            if (_mm256_movemask_epi8(same) == -1)
                count += row_pixels<Write>(table + (uint32_t(first) << 8), cb, ob);
            else
                count += mixed_pixels<Write>(table, cb, c, o, ob);
        }
    }
    // Then 16 at a time, the last 16 of the row again for what is left (composing a pixel
    // twice gives it the same colour and the same record).
    for (; j + 16 <= n; j += 16)
        count += compose16<Write, Refresh>(table, ind, own, colour_of, out, j, 0);
    if (j < n && n >= 16) {
        count += compose16<Write, Refresh>(table, ind, own, colour_of, out, n - 16, j - (n - 16));
        j = n;
    }
    // A row shorter than 16 pixels, pixel by pixel.
    return count + compose_pixels<Write, Refresh>(table, ind, own, colour_of, out, j, n);
}

template <bool Write, bool Refresh>
__attribute__((target("avx2,popcnt"))) int32_t compose_all(const ComposeRows &r) {
    const uint32_t *table = r.table->entry.data();
    int32_t count = 0;
    for (int32_t i = 0; i < r.height; ++i) {
        const ptrdiff_t at = ptrdiff_t(i) * r.plane_width;
        count += compose_row<Write, Refresh>(
            table, r.indices + at, r.owner + at,
            Refresh ? r.live + ptrdiff_t(i) * r.live_step : nullptr, r.width,
            Write ? r.output + ptrdiff_t(i) * r.output_pitch : nullptr);
    }
    return count;
}

}  // namespace

int32_t compose_rows_avx2(const ComposeRows &rows) {
    if (rows.live != nullptr)
        return rows.output != nullptr ? compose_all<true, true>(rows)
                                      : compose_all<false, true>(rows);
    return rows.output != nullptr ? compose_all<true, false>(rows)
                                  : compose_all<false, false>(rows);
}

#else

int32_t compose_rows_avx2(const ComposeRows &rows) { return compose_rows_sse2(rows); }

#endif
