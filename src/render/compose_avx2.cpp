// The composition rows with 256-bit vectors: blocks of 32 pixels are refreshed and sorted
// by their owners with AVX2, and their colours looked up entry by entry (on the processors
// that have AVX2, a gather costs what its loads cost, or far more). The functions carry
// their own target, so the rest of the module stays SSE2.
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

// Pixels from..block - 1 of a block of unowned pixels: row 0, whose entries carry no flag.
// A whole block (from 0) is unrolled, its indices read four at a time.
CW_AVX2 void base_pixels(const uint32_t *row0, const uint8_t *c, uint32_t *out, int32_t from) {
    if (from != 0) {
        for (int32_t e = from; e < block; ++e) out[e] = row0[c[e]];
        return;
    }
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

// Pixels from..block - 1 of a block whose entries all come from one row of the table.
template <bool Write>
CW_AVX2 int32_t row_pixels(const uint32_t *row, const uint8_t *c, uint32_t *out, int32_t from) {
    uint32_t changed = 0;
    if (from != 0) {
        for (int32_t e = from; e < block; ++e) {
            const uint32_t entry = row[c[e]];
            changed += entry >> 31;
            if (Write) out[e] = entry & compose_colour_mask;
        }
        return int32_t(changed);
    }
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

// Pixels from..block - 1 looked up by owner and index each (a block of several owners).
template <bool Write>
CW_AVX2 int32_t keyed_pixels(const uint32_t *table, __m256i c, __m256i o, uint32_t *out,
                             int32_t from) {
    const uint32_t flags =
        keyed16<Write>(table, _mm256_castsi256_si128(c), _mm256_castsi256_si128(o), out) |
        keyed16<Write>(table, _mm256_extracti128_si256(c, 1), _mm256_extracti128_si256(o, 1),
                       Write ? out + 16 : nullptr)
            << 16;
    return __builtin_popcount(from < 32 ? flags >> from << from : 0);
}

// One row of n pixels. With Refresh the colours are those of the live bytes, which first
// become the recorded indices (dropping the owners of pixels that changed).
template <bool Write, bool Refresh>
CW_AVX2 int32_t compose_row(const uint32_t *table, uint8_t *ind, uint8_t *own,
                            const uint8_t *live, int32_t n, uint32_t *out) {
    const uint8_t *colour_of = Refresh ? live : ind;
    int32_t count = 0;
    int32_t j = 0;
    // Whole blocks; the last one may start before the row's last block ended, and then
    // counts only the pixels not done yet (doing a pixel twice gives it the same colour
    // and the same record).
    while (j < n) {
        const int32_t at = n - j >= block ? j : n - block;
        if (at < 0) break;   // a row shorter than a block
        const int32_t done = j - at;
        const __m256i c = load(colour_of + at);
        __m256i o = load(own + at);
        if (Refresh) {
            const __m256i kept = _mm256_cmpeq_epi8(c, load(ind + at));
            if (_mm256_movemask_epi8(kept) != -1) {
                o = _mm256_and_si256(o, kept);
                store(own + at, o);
                store(ind + at, c);
            }
        }
        const uint8_t *cb = colour_of + at;
        uint32_t *ob = Write ? out + at : nullptr;
        if (_mm256_testz_si256(o, o)) {
            // Unowned: row 0, whose entries carry no flag.
            if (Write) base_pixels(table, cb, ob, done);
        } else {
            const uint8_t first = own[at];
            const __m256i same = _mm256_cmpeq_epi8(o, _mm256_set1_epi8(char(first)));
            if (_mm256_movemask_epi8(same) == -1)
                count += row_pixels<Write>(table + (uint32_t(first) << 8), cb, ob, done);
            else
                count += keyed_pixels<Write>(table, c, o, ob, done);
        }
        j = at + block;
    }
    // A row shorter than a block, pixel by pixel.
    for (; j < n; ++j) {
        const uint8_t c = colour_of[j];
        uint8_t o = own[j];
        if (Refresh) {
            if (c != ind[j]) o = own[j] = 0;
            ind[j] = c;
        }
        const uint32_t e = table[uint32_t(o) << 8 | c];
        count += int32_t(e >> 31);
        if (Write) out[j] = e & compose_colour_mask;
    }
    return count;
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
