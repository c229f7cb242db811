// The least work of composing presentation's rectangles with the byte permutes of the
// AVX-512 path, for the frame benchmark: the first block of each row (its first 64 pixels,
// or all of a narrower row, masked), refreshed from the live bytes, looked up in the base
// row and in one owner's row, blended by ownership and counted from its colours, with the
// next row read first as the module does, and nothing else: no choice of path by what a
// block holds, no second owner, no pixels past a row's first block. Every row of a copied
// rectangle holds such a block, so composing the rectangles costs at least this.
// Platform-free.
#pragma once
#include <cstddef>
#include <cstdint>

#include "os/kernel_paths.h"
#include "render/compose_table.h"
#include "render/render_types.h"

#if CW_X86
#include <immintrin.h>

// GCC's AVX-512 headers start some results from an undefined vector, which its flow
// analysis reports once the intrinsics are inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

#define CW_FLOOR_TARGET __attribute__((target("avx512f,avx512bw,avx512vbmi")))
#define CW_FLOOR CW_FLOOR_TARGET __attribute__((always_inline)) inline

namespace compose_floor {

alignas(64) constexpr int32_t lookup_order[16] = {0, 4,  8,  12, 1, 5,  9,  13,
                                                  2, 6, 10, 14, 3, 7, 11, 15};
alignas(64) constexpr uint8_t lane_numbers[64] = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
    22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43,
    44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63};

CW_FLOOR __m512i load(const void *p) { return _mm512_loadu_si512(p); }

CW_FLOOR __m512i pick(const uint8_t *plane, __m512i x, __mmask64 high) {
    const __m512i below = _mm512_permutex2var_epi8(load(plane), x, load(plane + 64));
    const __m512i above = _mm512_permutex2var_epi8(load(plane + 128), x, load(plane + 192));
    return _mm512_mask_blend_epi8(high, below, above);
}

// A block of n pixels (the lanes `valid`), refreshed; x its indices and y its owners, both
// in lookup order.
template <bool Masked>
CW_FLOOR void read(uint8_t *ind, uint8_t *own, const uint8_t *live, __mmask64 valid, __m512i &x,
                   __m512i &y) {
    const __m512i c = Masked ? _mm512_maskz_loadu_epi8(valid, live) : load(live);
    const __m512i recorded = Masked ? _mm512_maskz_loadu_epi8(valid, ind) : load(ind);
    const __mmask64 kept = _mm512_cmpeq_epi8_mask(c, recorded);
    const __m512i o = _mm512_maskz_loadu_epi8(_kand_mask64(kept, valid), own);
    if (!_kortestc_mask64_u8(kept, kept)) {
        _mm512_mask_storeu_epi8(own, valid, o);
        _mm512_mask_storeu_epi8(ind, valid, c);
    }
    x = _mm512_permutexvar_epi32(load(lookup_order), c);
    y = _mm512_permutexvar_epi32(load(lookup_order), o);
}

// One column of blocks: n pixels (at most 64) of each of `height` rows, rows of the planes
// `plane_width` apart, live rows `live_step` apart, output rows `out_pitch` apart. Every
// owned pixel takes owner `id`'s colours. Returns the pixels counted.
template <bool Masked>
CW_FLOOR_TARGET int32_t column(const ComposeTable *table, uint8_t id, uint8_t *ind, uint8_t *own,
                               int32_t plane_width, const uint8_t *live, int32_t live_step,
                               int32_t n, int32_t height, uint32_t *out, int32_t out_pitch) {
    const uint8_t(*base)[256] = table->planes[0];
    const uint8_t(*row)[256] = table->planes[id];
    const __mmask64 valid = _mm512_cmplt_epu8_mask(load(lane_numbers), _mm512_set1_epi8(char(n)));
    constexpr int or_xor = 0xF6;   // a | (b ^ c)
    __m512i counts = _mm512_setzero_si512();
    int32_t count = 0;
    __m512i x, y;
    read<Masked>(ind, own, live, valid, x, y);
    for (int32_t i = 0; i < height; ++i) {
        __m512i next_x = x, next_y = y;
        if (i + 1 < height)
            read<Masked>(ind + plane_width, own + plane_width, live + live_step, valid, next_x,
                         next_y);
        const __mmask64 high = _mm512_movepi8_mask(x), its = _mm512_test_epi8_mask(y, y);
        const __m512i b = pick(base[compose_plane_blue], x, high);
        const __m512i g = pick(base[compose_plane_green], x, high);
        const __m512i r = pick(base[compose_plane_red], x, high);
        const __m512i fb = _mm512_mask_mov_epi8(b, its, pick(row[compose_plane_blue], x, high));
        const __m512i fg = _mm512_mask_mov_epi8(g, its, pick(row[compose_plane_green], x, high));
        const __m512i fr = _mm512_mask_mov_epi8(r, its, pick(row[compose_plane_red], x, high));
        __m512i differs = _mm512_xor_si512(b, fb);
        differs = _mm512_ternarylogic_epi32(differs, g, fg, or_xor);
        differs = _mm512_ternarylogic_epi32(differs, r, fr, or_xor);
        counts = _mm512_add_epi8(counts, _mm512_min_epu8(differs, _mm512_set1_epi8(1)));
        const __m512i zero = _mm512_setzero_si512();
        const __m512i bg0 = _mm512_unpacklo_epi8(fb, fg), bg1 = _mm512_unpackhi_epi8(fb, fg);
        const __m512i r0 = _mm512_unpacklo_epi8(fr, zero), r1 = _mm512_unpackhi_epi8(fr, zero);
        const __m512i w0 = _mm512_unpacklo_epi16(bg0, r0), w1 = _mm512_unpackhi_epi16(bg0, r0);
        const __m512i w2 = _mm512_unpacklo_epi16(bg1, r1), w3 = _mm512_unpackhi_epi16(bg1, r1);
        if (!Masked) {
            _mm512_storeu_si512(out, w0);
            _mm512_storeu_si512(out + 16, w1);
            _mm512_storeu_si512(out + 32, w2);
            _mm512_storeu_si512(out + 48, w3);
        } else {
            const auto part = [n](int32_t q) {
                const int32_t left = n - 16 * q;
                return left >= 16 ? __mmask16(0xFFFF) : __mmask16((1u << left) - 1);
            };
            _mm512_mask_storeu_epi32(out, part(0), w0);
            if (n > 16) _mm512_mask_storeu_epi32(out + 16, part(1), w1);
            if (n > 32) _mm512_mask_storeu_epi32(out + 32, part(2), w2);
            if (n > 48) _mm512_mask_storeu_epi32(out + 48, part(3), w3);
        }
        x = next_x;
        y = next_y;
        ind += plane_width;
        own += plane_width;
        live += live_step;
        out += out_pitch;
        if ((i + 1) % 255 == 0) {   // a byte lane gains at most 1 a row
            count += _mm512_reduce_add_epi32(_mm512_sad_epu8(counts, zero));
            counts = _mm512_setzero_si512();
        }
    }
    return count + _mm512_reduce_add_epi32(_mm512_sad_epu8(counts, _mm512_setzero_si512()));
}

}  // namespace compose_floor

#undef CW_FLOOR
#undef CW_FLOOR_TARGET
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

// The first block of every row of the transfer of the planes (plane_width wide), into
// output rows `output_pitch` apart, every owned pixel as owner `id`'s, from the live rows as
// wg26_refresh_compose takes them. Returns the pixels counted. Only for a processor whose
// widest kernel path is AVX-512 (the caller asks kernel_path_supported once).
inline int32_t compose_floor_transfer(const ComposeTable *table, uint8_t id, uint8_t *indices,
                                      uint8_t *owner, int32_t plane_width, const Transfer &t,
                                      const uint8_t *live, int32_t live_pitch, uint32_t *output,
                                      int32_t output_pitch) {
#if CW_X86
    constexpr int32_t block = 64;
    const size_t at = size_t(t.src_y) * size_t(plane_width) + size_t(t.src_x);
    const uint8_t *first_live = live + ptrdiff_t(t.height - 1) * live_pitch + t.src_x;
    if (t.width >= block)
        return compose_floor::column<false>(table, id, indices + at, owner + at, plane_width,
                                            first_live, -live_pitch, block, t.height, output,
                                            output_pitch);
    return compose_floor::column<true>(table, id, indices + at, owner + at, plane_width,
                                       first_live, -live_pitch, t.width, t.height, output,
                                       output_pitch);
#else
    (void)table, (void)id, (void)indices, (void)owner, (void)plane_width, (void)t, (void)live;
    (void)live_pitch, (void)output, (void)output_pitch;
    return 0;
#endif
}
