// The blocks of 64 pixels of a capture with 256-bit vectors, two a block; the rest of the
// row and its span as every path does them. The functions carry their own target, so the
// rest of the module stays SSE2.
#include "os/kernel_paths.h"
#include "palettes/independent_palette.h"
#include "render/capture_paths.h"

#if CW_X86
#include <immintrin.h>

#define CW_AVX2 __attribute__((target("avx2"), always_inline)) inline

namespace {

CW_AVX2 __m256i load(const uint8_t *p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
}

CW_AVX2 void store(uint8_t *p, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), v);
}

// Non-zero lanes where capture changes something: the pixel changed since it was recorded,
// the draw changed it, or (with Key) it holds the key index, whose owner capture clears.
template <bool Key>
CW_AVX2 __m256i stir(__m256i ind, __m256i bef, __m256i aft, __m256i key) {
    const __m256i moved = _mm256_or_si256(_mm256_xor_si256(ind, bef), _mm256_xor_si256(bef, aft));
    return Key ? _mm256_or_si256(moved, _mm256_cmpeq_epi8(aft, key)) : moved;
}

// The rule of capture_delta for 32 pixels.
CW_AVX2 __m256i captured(uint8_t *own, uint8_t *ind_at, __m256i ind, __m256i bef, __m256i aft,
                         __m256i key, __m256i value) {
    const __m256i untouched = _mm256_cmpeq_epi8(bef, aft);
    __m256i o = _mm256_and_si256(load(own), _mm256_cmpeq_epi8(ind, bef));
    o = _mm256_blendv_epi8(value, o, untouched);
    o = _mm256_andnot_si256(_mm256_cmpeq_epi8(aft, key), o);
    store(own, o);
    store(ind_at, aft);
    return o;
}

CW_AVX2 int32_t byte_sum(__m256i lanes) {
    const __m256i sums = _mm256_sad_epu8(lanes, _mm256_setzero_si256());
    const __m128i half = _mm_add_epi64(_mm256_castsi256_si128(sums),
                                       _mm256_extracti128_si256(sums, 1));
    return _mm_cvtsi128_si32(half) + _mm_cvtsi128_si32(_mm_srli_si128(half, 8));
}

// With Spanned the owners lie in [span->begin, span->end): blocks outside it that capture
// leaves alone need no owner read.
template <bool Spanned>
__attribute__((target("avx2"))) int32_t capture_row_wide(const CaptureRow &row) {
    uint8_t *owner = row.owner, *indices = row.indices;
    const uint8_t *before = row.before, *after = row.after;
    const int32_t n = row.n;
    const int32_t begin = Spanned ? row.span->begin : 0;
    const int32_t end = Spanned ? row.span->end : n;
    const __m256i key = _mm256_set1_epi8(char(key_index));
    const __m256i value = _mm256_set1_epi8(char(row.value));
    const __m256i one = _mm256_set1_epi8(1);
    CaptureProgress p{0, 0, n, 0};
    // Owned pixels are counted in byte lanes, 2 a block at most, summed every 127 blocks.
    __m256i owned = _mm256_setzero_si256();
    int32_t i = 0, blocks = 0;
    for (; n - i >= 64; i += 64) {
        if (++blocks == 128) {
            p.count += byte_sum(owned);
            owned = _mm256_setzero_si256();
            blocks = 1;
        }
        const __m256i i0 = load(indices + i), b0 = load(before + i), a0 = load(after + i);
        const __m256i i1 = load(indices + i + 32), b1 = load(before + i + 32);
        const __m256i a1 = load(after + i + 32);
        const bool outside = Spanned && (i >= end || i + 64 <= begin);
        const __m256i stirred = outside ? _mm256_or_si256(stir<false>(i0, b0, a0, key),
                                                          stir<false>(i1, b1, a1, key))
                                        : _mm256_or_si256(stir<true>(i0, b0, a0, key),
                                                          stir<true>(i1, b1, a1, key));
        __m256i o0, o1;
        if (!_mm256_testz_si256(stirred, stirred)) {
            o0 = captured(owner + i, indices + i, i0, b0, a0, key, value);
            o1 = captured(owner + i + 32, indices + i + 32, i1, b1, a1, key, value);
        } else if (outside) {
            continue;   // untouched and known to hold no owner
        } else {
            o0 = load(owner + i);
            o1 = load(owner + i + 32);
        }
        const __m256i any = _mm256_or_si256(o0, o1);
        if (_mm256_testz_si256(any, any)) continue;
        owned = _mm256_add_epi8(owned, _mm256_min_epu8(o0, one));
        owned = _mm256_add_epi8(owned, _mm256_min_epu8(o1, one));
        if (p.owned_begin > i) p.owned_begin = i;
        p.owned_end = i + 64;
    }
    p.i = i;
    p.count += byte_sum(owned);
    return capture_rest(row, p);
}

}  // namespace

int32_t capture_row_avx2(const CaptureRow &row) {
    return row.span != nullptr ? capture_row_wide<true>(row) : capture_row_wide<false>(row);
}

#else

int32_t capture_row_avx2(const CaptureRow &row) { return capture_row_sse2(row); }

#endif
