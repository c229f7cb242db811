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

#define CW_AVX2 __attribute__((target("avx2"), always_inline)) inline

namespace {

constexpr int32_t block = 32;

CW_AVX2 __m256i load(const uint8_t *p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
}

CW_AVX2 void store(uint8_t *p, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), v);
}

// Pixels from..to - 1 of a block whose entries all come from one row of the table.
template <bool Write>
CW_AVX2 int32_t row_pixels(const uint32_t *row, const uint8_t *c, uint32_t *out, int32_t from,
                           int32_t to) {
    uint32_t changed = 0;
    for (int32_t e = from; e < to; ++e) {
        const uint32_t entry = row[c[e]];
        changed += entry >> 31;
        if (Write) out[e] = entry & compose_colour_mask;
    }
    return int32_t(changed);
}

// Pixels from..to - 1 looked up by owner and index each.
template <bool Write>
CW_AVX2 int32_t keyed_pixels(const uint32_t *table, const uint8_t *c, const uint8_t *o,
                             uint32_t *out, int32_t from, int32_t to) {
    uint32_t changed = 0;
    for (int32_t e = from; e < to; ++e) {
        const uint32_t entry = table[uint32_t(o[e]) << 8 | c[e]];
        changed += entry >> 31;
        if (Write) out[e] = entry & compose_colour_mask;
    }
    return int32_t(changed);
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
            if (Write)
                for (int32_t e = done; e < block; ++e) ob[e] = table[cb[e]];
        } else {
            const uint8_t first = own[at];
            const __m256i same = _mm256_cmpeq_epi8(o, _mm256_set1_epi8(char(first)));
            if (_mm256_movemask_epi8(same) == -1)
                count += row_pixels<Write>(table + (uint32_t(first) << 8), cb, ob, done, block);
            else
                count += keyed_pixels<Write>(table, cb, own + at, ob, done, block);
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
__attribute__((target("avx2"))) int32_t compose_all(const ComposeRows &r) {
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
