// The clothing capture's row kernels with AVX-512's lane masks (F, BW and VL) on 256-bit
// vectors: 32 pixels a vector, the row's last ones under a lane mask, so that a capture's
// usual row of about 32 pixels is one load, one comparison and one masked store. 512-bit
// vectors gave these short rows nothing: on processors that split 512-bit work in two, their
// masked stores cost more than they save. The functions carry their own target, so the rest
// of the module stays SSE2.
#include "clothing/cloth_paths.h"
#include "os/kernel_paths.h"
#include "palettes/independent_palette.h"

#if CW_X86
#include "os/avx512_intrinsics.h"

#include <cstddef>

#define CW_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,popcnt"), always_inline)) inline
#define CW_AVX512_ENTRY __attribute__((target("avx512f,avx512bw,avx512vl,popcnt")))

namespace {

// The lanes below `left` (1 to 32).
CW_AVX512 __mmask32 lanes_below(int32_t left) {
    const __m256i numbers = _mm256_load_si256(reinterpret_cast<const __m256i *>(lane_numbers));
    return _mm256_cmplt_epu8_mask(numbers, _mm256_set1_epi8(char(left)));
}

CW_AVX512 int32_t byte_sum(__m256i lanes) {
    const __m256i s = _mm256_sad_epu8(lanes, _mm256_setzero_si256());
    const __m128i h = _mm_add_epi64(_mm256_castsi256_si128(s), _mm256_extracti128_si256(s, 1));
    return _mm_cvtsi128_si32(h) + _mm_cvtsi128_si32(_mm_srli_si128(h, 8));
}

// Rows of Blocks blocks of 32 bytes (0: as many as the width needs), the last under a lane
// mask.
template <int Blocks>
CW_AVX512_ENTRY void copy_rows(const ClothRows &r) {
    const int32_t last_block = (r.width - 1) / 32 * 32;
    const __mmask32 last_valid = lanes_below(r.width - last_block);
    const uint8_t *from = r.from;
    uint8_t *to = r.to;
    for (int32_t i = 0; i < r.height; ++i, from += r.from_step, to += r.width) {
        int32_t j = 0;
        if (Blocks != 1) {
            for (; j < last_block; j += 32)
                _mm256_storeu_si256(reinterpret_cast<__m256i *>(to + j),
                                    _mm256_loadu_si256(reinterpret_cast<const __m256i *>(from + j)));
        }
        _mm256_mask_storeu_epi8(to + j, last_valid, _mm256_maskz_loadu_epi8(last_valid, from + j));
    }
}

// The rule of cloth_marks_sse2 for the 32 pixels at `at` (those of `valid` only): a pixel
// whose `after` byte differs from its `before` byte takes the kind as its mark (0 for the key
// index) and the new index as its value; with Body only where it holds a mark. Adds 1 to the
// byte lane of each pixel marked.
template <bool Body>
CW_AVX512 void mark_block(const uint8_t *after, const uint8_t *before, uint8_t *mask,
                          ptrdiff_t value_offset, __mmask32 valid, __m256i kind,
                          __m256i &marked) {
    const __m256i a = _mm256_maskz_loadu_epi8(valid, after);
    const __m256i b = _mm256_maskz_loadu_epi8(valid, before);
    __mmask32 changed = _mm256_mask_cmpneq_epi8_mask(valid, a, b);
    if (Body) {
        const __m256i old = _mm256_maskz_loadu_epi8(changed, mask);
        changed = _mm256_mask_test_epi8_mask(changed, old, old);
    }
    if (changed == 0) return;
    const __m256i key = _mm256_set1_epi8(char(key_index));
    _mm256_mask_storeu_epi8(mask, changed,
                            _mm256_maskz_mov_epi8(_mm256_cmpneq_epi8_mask(a, key), kind));
    _mm256_mask_storeu_epi8(mask + value_offset, changed, a);
    marked = _mm256_mask_add_epi8(marked, changed, marked, _mm256_set1_epi8(1));
}

// The blocks of 32 pixels, Blocks a row (0: as many as the width needs), the last one under a
// lane mask; the pointers step from row to row. Marked pixels are counted in byte lanes, 1 a block at most,
// summed every 255 blocks.
template <bool Body, int Blocks>
CW_AVX512_ENTRY int32_t marks_rows(const ClothMarks &m) {
    const __m256i kind = _mm256_set1_epi8(char(m.kind));
    const int32_t last_block = (m.width - 1) / 32 * 32;
    const __mmask32 last_valid = lanes_below(m.width - last_block);
    const uint8_t *after = m.after, *before = m.before;
    uint8_t *mask = m.mask;
    const ptrdiff_t value_offset = m.value - m.mask;
    const int32_t row_blocks = last_block / 32 + 1;
    const int32_t chunk = 255 / row_blocks;
    int32_t count = 0;
    for (int32_t first = 0; first < m.height; first += chunk) {
        __m256i marked = _mm256_setzero_si256();
        const int32_t rows = m.height - first < chunk ? m.height - first : chunk;
        for (int32_t i = 0; i < rows; ++i) {
            if (Blocks == 1) {
                mark_block<Body>(after, before, mask, value_offset, last_valid, kind, marked);
            } else if (Blocks == 2) {
                mark_block<Body>(after, before, mask, value_offset, ~__mmask32(0), kind, marked);
                mark_block<Body>(after + 32, before + 32, mask + 32, value_offset, last_valid,
                                 kind, marked);
            } else {
                int32_t j = 0;
                for (; j < last_block; j += 32)
                    mark_block<Body>(after + j, before + j, mask + j, value_offset, ~__mmask32(0),
                                     kind, marked);
                mark_block<Body>(after + j, before + j, mask + j, value_offset, last_valid, kind,
                                 marked);
            }
            after += m.after_step;
            before += m.width;
            mask += m.stage_width;
        }
        count += byte_sum(marked);
    }
    return count;
}

template <bool Body>
int32_t marks_by_width(const ClothMarks &m) {
    if (m.width <= 32) return marks_rows<Body, 1>(m);
    if (m.width <= 64) return marks_rows<Body, 2>(m);
    return marks_rows<Body, 0>(m);
}

}  // namespace

void cloth_copy_rows_avx512(const ClothRows &rows) {
    if (rows.width <= 0) return;
    if (rows.width <= 32) copy_rows<1>(rows);
    else copy_rows<0>(rows);
}

int32_t cloth_marks_avx512(const ClothMarks &marks) {
    if (marks.width <= 0 || marks.height <= 0) return 0;
    if (marks.width > 255 * 32) return cloth_marks_sse2(marks);   // too wide for the lanes
    return marks.kind == 0 ? marks_by_width<true>(marks) : marks_by_width<false>(marks);
}

// The rule of cloth_merge_row_sse2 for 32 marked pixels at a time: a marked pixel whose index
// is not the key and is still the value marked gets, when the draw changed it, owner 0 (mark
// 1, a stock garment) or the mark less 1 (a custom garment); when the draw did not change it,
// a stock-garment pixel owned by the scope's id loses it.
CW_AVX512 void merge_block(const ClothMergeRow &row, int32_t x, __mmask32 valid,
                           ClothMerged &g) {
    const __m256i one = _mm256_set1_epi8(1);
    const __m256i m = _mm256_maskz_loadu_epi8(valid, row.mask + x);
    const __mmask32 marked = _mm256_test_epi8_mask(m, m);
    if (marked == 0) return;
    const __m256i o = _mm256_maskz_loadu_epi8(marked, row.owner + x);
    const __m256i v = _mm256_maskz_loadu_epi8(marked, row.indices + x);
    const __m256i w = _mm256_maskz_loadu_epi8(marked, row.before + x);
    const __m256i k = _mm256_maskz_loadu_epi8(marked, row.value + x);
    const uint32_t owned = _mm256_test_epi8_mask(o, o);
    const uint32_t live = _mm256_mask_cmpeq_epi8_mask(
        _mm256_mask_cmpneq_epi8_mask(marked, v, _mm256_set1_epi8(char(key_index))), v, k);
    const uint32_t unchanged = _mm256_mask_cmpeq_epi8_mask(live, v, w);
    const uint32_t changed = live & ~unchanged;
    const uint32_t stock = _mm256_cmpeq_epi8_mask(m, one);
    const uint32_t take_stock = changed & stock;
    const uint32_t take_custom = changed & ~stock;
    uint32_t return_stock = 0;
    if (row.scope_id != 0)
        return_stock = _mm256_mask_cmpeq_epi8_mask(unchanged & stock, o,
                                                   _mm256_set1_epi8(char(row.scope_id)));
    const uint32_t cleared = take_stock | return_stock;
    if ((cleared | take_custom) == 0) {
        if (owned != 0) g.owned_after = 1;
        return;
    }
    // Cleared lanes take 0 and custom-garment lanes their mark less 1; no lane is both.
    _mm256_mask_storeu_epi8(row.owner + x, cleared | take_custom,
                            _mm256_maskz_sub_epi8(take_custom, m, one));
    const uint32_t excluded = (take_stock & owned) | return_stock;
    const int32_t lost = __builtin_popcount(excluded);
    g.gained += __builtin_popcount(take_custom & ~owned) - lost;
    g.excluded += uint32_t(lost);
    if (((owned & ~cleared) | take_custom) != 0) g.owned_after = 1;
    if (take_custom == 0) return;
    g.garment += uint32_t(__builtin_popcount(take_custom));
    const int32_t begin = x + __builtin_ctz(take_custom);
    const int32_t end = x + 32 - __builtin_clz(take_custom);
    if (begin < g.given_begin) g.given_begin = begin;
    if (end > g.given_end) g.given_end = end;
}

CW_AVX512_ENTRY void cloth_merge_row_avx512(const ClothMergeRow &row, ClothMerged *merged) {
    ClothMerged g{row.width, 0, 0, 0, 0, 0};
    if (row.width > 0) {
        const int32_t last_block = (row.width - 1) / 32 * 32;
        int32_t x = 0;
        for (; x < last_block; x += 32) merge_block(row, x, ~__mmask32(0), g);
        merge_block(row, x, lanes_below(row.width - x), g);
    }
    *merged = g;
}

#else

void cloth_copy_rows_avx512(const ClothRows &rows) { cloth_copy_rows_sse2(rows); }

int32_t cloth_marks_avx512(const ClothMarks &marks) { return cloth_marks_sse2(marks); }

void cloth_merge_row_avx512(const ClothMergeRow &row, ClothMerged *merged) {
    cloth_merge_row_sse2(row, merged);
}

#endif
