// The composition rows with 512-bit vectors, 64 pixels at a time: each byte of a colour,
// and its changed flag, is picked from the owner's byte planes of the table by byte
// permutes (AVX-512 F, BW and VBMI). The functions carry their own target, so the rest of
// the module stays SSE2; only 8 vector registers exist in 32-bit code.
#include "os/kernel_paths.h"
#include "render/compose_paths.h"
#include "render/compose_table.h"

#if CW_X86
#include <immintrin.h>

#include <cstddef>

// GCC's AVX-512 headers start some results from an undefined vector, which its flow
// analysis reports once the intrinsics are inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#define CW_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi"), always_inline)) inline

namespace {

constexpr int32_t block = 64;

// Byte i holds i.
alignas(64) constexpr uint8_t lane_numbers[block] = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
    22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43,
    44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63};

// The order the lookups work in: 32-bit group 4L + k holds the pixels of group 4k + L, so
// that unpacking the blue, green and red bytes within each 128-bit lane yields the pixels
// in their own order (see store_colours). The order is its own inverse.
alignas(64) constexpr int32_t lookup_order[16] = {0, 4, 8, 12, 1, 5, 9, 13,
                                                  2, 6, 10, 14, 3, 7, 11, 15};

CW_AVX512 __m512i load(const void *p) { return _mm512_loadu_si512(p); }

// The first n lanes (n at most 64).
CW_AVX512 __mmask64 first_lanes(int32_t n) {
    return _mm512_cmplt_epu8_mask(load(lane_numbers), _mm512_set1_epi8(char(n)));
}

// Byte x of each lane's 256-byte plane; `low` marks the lanes whose index is below 128,
// `high` the others.
CW_AVX512 __m512i pick(const uint8_t *plane, __m512i x, __mmask64 low, __mmask64 high) {
    const __m512i below = _mm512_mask2_permutex2var_epi8(load(plane), x, low, load(plane + 64));
    return _mm512_mask2_permutex2var_epi8(load(plane + 128), below, high, load(plane + 192));
}

struct Colours {
    __m512i blue, green, red;
};

CW_AVX512 Colours pick_colours(const uint8_t (*row)[256], __m512i x, __mmask64 low,
                               __mmask64 high) {
    return {pick(row[compose_plane_blue], x, low, high),
            pick(row[compose_plane_green], x, low, high),
            pick(row[compose_plane_red], x, low, high)};
}

// The colours of 64 pixels (in lookup order) as 0x00RRGGBB words at out, in pixel order;
// with Tail only the first n.
template <bool Tail>
CW_AVX512 void store_colours(uint32_t *out, const Colours &c, int32_t n) {
    const __m512i zero = _mm512_setzero_si512();
    const __m512i bg0 = _mm512_unpacklo_epi8(c.blue, c.green);
    const __m512i bg1 = _mm512_unpackhi_epi8(c.blue, c.green);
    const __m512i r0 = _mm512_unpacklo_epi8(c.red, zero);
    const __m512i r1 = _mm512_unpackhi_epi8(c.red, zero);
    const __m512i words[4] = {_mm512_unpacklo_epi16(bg0, r0), _mm512_unpackhi_epi16(bg0, r0),
                              _mm512_unpacklo_epi16(bg1, r1), _mm512_unpackhi_epi16(bg1, r1)};
    for (int32_t q = 0; q < 4; ++q) {
        if (!Tail) {
            _mm512_storeu_si512(out + 16 * q, words[q]);
            continue;
        }
        const int32_t left = n - 16 * q;
        if (left <= 0) break;
        const __mmask16 m = left >= 16 ? __mmask16(0xFFFF) : __mmask16((1u << left) - 1);
        _mm512_mask_storeu_epi32(out + 16 * q, m, words[q]);
    }
}

// Sums the byte lanes (each at most 255).
CW_AVX512 int32_t byte_sum(__m512i lanes) {
    return _mm512_reduce_add_epi32(_mm512_sad_epu8(lanes, _mm512_setzero_si512()));
}

struct Constants {
    __m512i order;   // lookup_order
};

// One block of 64 pixels (with Tail the first n, n below 64) at column j of a row; the
// changed flags of its owned pixels are added to the byte lanes of `counts`.
template <bool Write, bool Refresh, bool Tail>
CW_AVX512 __m512i compose_block(const ComposeTable *table, uint8_t *ind, uint8_t *own,
                                const uint8_t *live, uint32_t *out, int32_t n,
                                const Constants &k, __m512i counts) {
    const __mmask64 valid = Tail ? first_lanes(n) : ~__mmask64(0);
    const uint8_t *colour_of = Refresh ? live : ind;
    __m512i c = Tail ? _mm512_maskz_loadu_epi8(valid, colour_of) : load(colour_of);
    __m512i o = Tail ? _mm512_maskz_loadu_epi8(valid, own) : load(own);
    if (Refresh) {
        // Lanes past n hold 0 in both, so they count as kept.
        const __m512i recorded = Tail ? _mm512_maskz_loadu_epi8(valid, ind) : load(ind);
        const __mmask64 kept = _mm512_cmpeq_epi8_mask(c, recorded);
        if (!_kortestc_mask64_u8(kept, kept)) {
            o = _mm512_maskz_mov_epi8(kept, o);
            if (Tail) {
                _mm512_mask_storeu_epi8(own, valid, o);
                _mm512_mask_storeu_epi8(ind, valid, c);
            } else {
                _mm512_storeu_si512(own, o);
                _mm512_storeu_si512(ind, c);
            }
        }
    }
    const __mmask64 owned = _mm512_test_epi8_mask(o, o);
    if (!Write && _kortestz_mask64_u8(owned, owned)) return counts;

    // Indices and owners in lookup order.
    c = _mm512_permutexvar_epi32(k.order, c);
    const __mmask64 high = _mm512_movepi8_mask(c);
    const __mmask64 low = _knot_mask64(high);
    const uint8_t(*rows)[compose_planes][256] = table->planes;
    if (_kortestz_mask64_u8(owned, owned)) {   // row 0: base colours, no flags
        store_colours<Tail>(out, pick_colours(rows[0], c, low, high), n);
        return counts;
    }
    o = _mm512_permutexvar_epi32(k.order, o);
    // Inside a sprite every pixel has its owner: one row serves them all.
    const __m512i first = _mm512_broadcastb_epi8(_mm512_castsi512_si128(o));
    const __mmask64 same = _mm512_cmpeq_epi8_mask(o, first);
    if (_kortestc_mask64_u8(same, same)) {
        const uint8_t(*row)[256] = rows[_mm_cvtsi128_si32(_mm512_castsi512_si128(o)) & 0xFF];
        counts = _mm512_add_epi8(counts, pick(row[compose_plane_changed], c, low, high));
        if (Write) store_colours<Tail>(out, pick_colours(row, c, low, high), n);
        return counts;
    }
    // Several owners: the base colours, then each owner's row where it owns.
    Colours colours{};
    if (Write) colours = pick_colours(rows[0], c, low, high);
    __mmask64 left = _mm512_test_epi8_mask(o, o);
    do {
        const uint32_t lane = uint32_t(__builtin_ctzll(_cvtmask64_u64(left)));
        const __m512i id = _mm512_permutexvar_epi8(_mm512_set1_epi8(char(lane)), o);
        const __mmask64 mine = _mm512_cmpeq_epi8_mask(o, id);
        const uint8_t(*row)[256] = rows[_mm_cvtsi128_si32(_mm512_castsi512_si128(id)) & 0xFF];
        counts = _mm512_mask_add_epi8(counts, mine, counts,
                                      pick(row[compose_plane_changed], c, low, high));
        if (Write) {
            colours.blue = _mm512_mask_mov_epi8(colours.blue, mine,
                                                pick(row[compose_plane_blue], c, low, high));
            colours.green = _mm512_mask_mov_epi8(colours.green, mine,
                                                 pick(row[compose_plane_green], c, low, high));
            colours.red = _mm512_mask_mov_epi8(colours.red, mine,
                                               pick(row[compose_plane_red], c, low, high));
        }
        left = _kandn_mask64(mine, left);
    } while (!_kortestz_mask64_u8(left, left));
    if (Write) store_colours<Tail>(out, colours, n);
    return counts;
}

template <bool Write, bool Refresh>
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) int32_t compose_all(
    const ComposeRows &r) {
    Constants k;
    k.order = load(lookup_order);
    int32_t count = 0;
    const int32_t n = r.width;
    for (int32_t i = 0; i < r.height; ++i) {
        uint8_t *ind = r.indices + ptrdiff_t(i) * r.plane_width;
        uint8_t *own = r.owner + ptrdiff_t(i) * r.plane_width;
        const uint8_t *live = Refresh ? r.live + ptrdiff_t(i) * r.live_step : nullptr;
        uint32_t *out = Write ? r.output + ptrdiff_t(i) * r.output_pitch : nullptr;
        // At most 129 blocks a row (8192 pixels), each adding at most 1 to a lane.
        __m512i counts = _mm512_setzero_si512();
        int32_t j = 0;
        for (; j + block <= n; j += block)
            counts = compose_block<Write, Refresh, false>(
                r.table, ind + j, own + j, Refresh ? live + j : nullptr,
                Write ? out + j : nullptr, block, k, counts);
        if (j < n)
            counts = compose_block<Write, Refresh, true>(
                r.table, ind + j, own + j, Refresh ? live + j : nullptr,
                Write ? out + j : nullptr, n - j, k, counts);
        count += byte_sum(counts);
    }
    return count;
}

}  // namespace

int32_t compose_rows_avx512(const ComposeRows &rows) {
    if (rows.live != nullptr)
        return rows.output != nullptr ? compose_all<true, true>(rows)
                                      : compose_all<false, true>(rows);
    return rows.output != nullptr ? compose_all<true, false>(rows)
                                  : compose_all<false, false>(rows);
}

#else

int32_t compose_rows_avx512(const ComposeRows &rows) { return compose_rows_sse2(rows); }

#endif
