// A row of a capture with 512-bit vectors, 64 pixels a vector (AVX-512 F and BW), leaving
// the same spans as the other paths. The functions carry their own target, so the rest of
// the module stays SSE2.
#include "os/kernel_paths.h"
#include "palettes/independent_palette.h"
#include "render/capture_paths.h"

#if CW_X86
#include "os/avx512_intrinsics.h"

#define CW_AVX512 __attribute__((target("avx512f,avx512bw,popcnt"), always_inline)) inline

namespace {

CW_AVX512 __m512i load(const uint8_t *p) { return _mm512_loadu_si512(p); }

CW_AVX512 int32_t byte_sum(__m512i lanes) {
    return _mm512_reduce_add_epi32(_mm512_sad_epu8(lanes, _mm512_setzero_si512()));
}

// Bits 16 g to 16 g + 15 of a mask.
CW_AVX512 uint32_t group_bits(__mmask64 m, int32_t g) {
    const uint32_t half = _cvtmask32_u32(__mmask32(g < 2 ? m : _kshiftri_mask64(m, 32)));
    return (half >> (16 * (g & 1))) & 0xFFFF;
}

// The last n - i pixels of the row (fewer than 64) in one block, with the results the
// common rest gives: blocks of 16 pixels, each one left unread when nothing stirs in it
// and it lies outside the span, then the pixels after the last of them, owned wherever
// they are; the span's columns by those blocks.
template <bool Spanned>
CW_AVX512 void rest_block(const CaptureRow &row, int32_t i, int32_t begin, int32_t end,
                          CaptureProgress *progress) {
    CaptureProgress &p = *progress;
    const int32_t n = row.n, r = n - i, groups = r / 16;
    const __m512i numbers = load(lane_numbers);
    const __mmask64 valid = _mm512_cmplt_epu8_mask(numbers, _mm512_set1_epi8(char(r)));
    const __m512i ind = _mm512_maskz_loadu_epi8(valid, row.indices + i);
    const __m512i bef = _mm512_maskz_loadu_epi8(valid, row.before + i);
    const __m512i aft = _mm512_maskz_loadu_epi8(valid, row.after + i);
    const __m512i own = _mm512_maskz_loadu_epi8(valid, row.owner + i);
    const __mmask64 recorded = _mm512_cmpeq_epi8_mask(ind, bef);
    const __mmask64 untouched = _mm512_cmpeq_epi8_mask(bef, aft);
    const __mmask64 keyed =
        _mm512_mask_cmpeq_epi8_mask(valid, aft, _mm512_set1_epi8(char(key_index)));
    const __mmask64 stirred =
        _kand_mask64(_kor_mask64(_knot_mask64(_kand_mask64(recorded, untouched)), keyed), valid);
    // The rule for every pixel; those it leaves alone keep their owner and index.
    __m512i o = _mm512_maskz_mov_epi8(recorded, own);
    o = _mm512_mask_mov_epi8(o, _knot_mask64(untouched), _mm512_set1_epi8(char(row.value)));
    o = _mm512_maskz_mov_epi8(_knot_mask64(keyed), o);
    if (!_kortestz_mask64_u8(stirred, stirred)) {
        _mm512_mask_storeu_epi8(row.owner + i, valid, o);
        _mm512_mask_storeu_epi8(row.indices + i, valid, aft);
    }
    const __mmask64 owned = _mm512_mask_test_epi8_mask(valid, o, o);
    for (int32_t g = 0; g < groups; ++g) {
        const int32_t at = i + 16 * g;
        if (group_bits(stirred, g) == 0 && (at >= end || at + 16 <= begin)) continue;
        const uint32_t bits = group_bits(owned, g);
        if (bits == 0) continue;
        p.count += __builtin_popcount(bits);
        if (p.owned_begin > at) p.owned_begin = at;
        p.owned_end = at + 16;
    }
    if (r % 16 != 0) {
        const uint32_t bits = group_bits(owned, groups);
        if (bits != 0) {
            const int32_t at = i + 16 * groups;
            p.count += __builtin_popcount(bits);
            if (p.owned_begin > at) p.owned_begin = at;
            p.owned_end = n;
        }
    }
}

// With Spanned the owners lie in [span->begin, span->end): blocks outside it that capture
// leaves alone need no owner read.
template <bool Spanned>
__attribute__((target("avx512f,avx512bw,popcnt"))) int32_t capture_row_wide(const CaptureRow &row) {
    uint8_t *owner = row.owner, *indices = row.indices;
    const uint8_t *before = row.before, *after = row.after;
    const int32_t n = row.n;
    const int32_t begin = Spanned ? row.span->begin : 0;
    const int32_t end = Spanned ? row.span->end : n;
    const __m512i key = _mm512_set1_epi8(char(key_index));
    const __m512i value = _mm512_set1_epi8(char(row.value));
    const __m512i one = _mm512_set1_epi8(1);
    CaptureProgress p{0, 0, n, 0};
    // Owned pixels are counted in byte lanes, 1 a block at most, summed every 255 blocks.
    __m512i owned = _mm512_setzero_si512();
    int32_t i = 0, blocks = 0;
    for (; n - i >= 64; i += 64) {
        if (++blocks == 256) {
            p.count += byte_sum(owned);
            owned = _mm512_setzero_si512();
            blocks = 1;
        }
        const __m512i ind = load(indices + i), bef = load(before + i), aft = load(after + i);
        const __mmask64 recorded = _mm512_cmpeq_epi8_mask(ind, bef);
        const __mmask64 untouched = _mm512_cmpeq_epi8_mask(bef, aft);
        const __mmask64 keyed = _mm512_cmpeq_epi8_mask(aft, key);
        // Pixels that changed since recorded or in the draw, or (where an owner may be)
        // hold the key index.
        __mmask64 stirred = _knot_mask64(_kand_mask64(recorded, untouched));
        const bool outside = Spanned && (i >= end || i + 64 <= begin);
        if (!outside) stirred = _kor_mask64(stirred, keyed);
        __m512i o;
        if (!_kortestz_mask64_u8(stirred, stirred)) {
            // The rule of capture_delta for every pixel of the block; those it leaves alone
            // keep their owner and index.
            o = _mm512_maskz_mov_epi8(recorded, load(owner + i));
            o = _mm512_mask_mov_epi8(o, _knot_mask64(untouched), value);
            o = _mm512_maskz_mov_epi8(_knot_mask64(keyed), o);
            _mm512_storeu_si512(owner + i, o);
            _mm512_storeu_si512(indices + i, aft);
        } else if (outside) {
            continue;   // untouched and known to hold no owner
        } else {
            o = load(owner + i);
        }
        const __mmask64 has = _mm512_test_epi8_mask(o, o);
        if (_kortestz_mask64_u8(has, has)) continue;
        owned = _mm512_mask_add_epi8(owned, has, owned, one);
        if (p.owned_begin > i) p.owned_begin = i;
        p.owned_end = i + 64;
    }
    p.count += byte_sum(owned);
    if (i < n) rest_block<Spanned>(row, i, begin, end, &p);
    if (Spanned) {
        if (p.owned_end <= p.owned_begin) p.owned_begin = p.owned_end = 0;
        row.span->begin = int16_t(p.owned_begin);
        row.span->end = int16_t(p.owned_end);
    }
    return p.count;
}

}  // namespace

int32_t capture_row_avx512(const CaptureRow &row) {
    return row.span != nullptr ? capture_row_wide<true>(row) : capture_row_wide<false>(row);
}

#else

int32_t capture_row_avx512(const CaptureRow &row) { return capture_row_sse2(row); }

#endif
