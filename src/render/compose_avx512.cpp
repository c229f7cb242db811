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
#include <cstdint>

// GCC's AVX-512 headers start some results from an undefined vector, which its flow
// analysis reports once the intrinsics are inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

#define CW_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi"), always_inline)) inline

namespace {

constexpr int32_t block = 64;

// The order the lookups work in: 32-bit group 4L + k holds the pixels of group 4k + L, so
// that unpacking the blue, green and red bytes within each 128-bit lane yields the pixels
// in their own order (see words_of). The order is its own inverse.
alignas(64) constexpr int32_t lookup_order[16] = {0, 4, 8, 12, 1, 5, 9, 13,
                                                  2, 6, 10, 14, 3, 7, 11, 15};

CW_AVX512 __m512i load(const void *p) { return _mm512_loadu_si512(p); }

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

// The colours of 64 pixels (in lookup order) as 0x00RRGGBB words, in pixel order: word
// vector q holds pixels 16 q to 16 q + 15.
struct Words {
    __m512i q[4];
};

CW_AVX512 Words words_of(const Colours &c) {
    const __m512i zero = _mm512_setzero_si512();
    const __m512i bg0 = _mm512_unpacklo_epi8(c.blue, c.green);
    const __m512i bg1 = _mm512_unpackhi_epi8(c.blue, c.green);
    const __m512i r0 = _mm512_unpacklo_epi8(c.red, zero);
    const __m512i r1 = _mm512_unpackhi_epi8(c.red, zero);
    return {{_mm512_unpacklo_epi16(bg0, r0), _mm512_unpackhi_epi16(bg0, r0),
             _mm512_unpacklo_epi16(bg1, r1), _mm512_unpackhi_epi16(bg1, r1)}};
}

// The lowest lane set in a mask that has one, from its 32-bit halves (32-bit code has no
// 64-bit count of trailing zeros).
CW_AVX512 uint32_t first_lane(__mmask64 m) {
    const uint32_t low = _cvtmask32_u32(__mmask32(m));
    if (low != 0) return uint32_t(__builtin_ctz(low));
    return 32 + uint32_t(__builtin_ctz(_cvtmask32_u32(__mmask32(_kshiftri_mask64(m, 32)))));
}

// Sums the byte lanes (each at most 255).
CW_AVX512 int32_t byte_sum(__m512i lanes) {
    return _mm512_reduce_add_epi32(_mm512_sad_epu8(lanes, _mm512_setzero_si512()));
}

// Counts are kept in byte lanes, each block adding at most 1 to a lane; they are summed
// before a lane could pass 255.
constexpr int32_t blocks_per_sum = 255;

struct Constants {
    __m512i order;   // lookup_order
};

// Byte i holds i.
alignas(64) constexpr uint8_t lane_numbers[block] = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
    22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43,
    44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63};

// The refresh of 64 pixels: where the live byte c differs from the recorded one the owner
// is dropped; returns the owners, and in `stale` the lanes where that happened (their
// planes must be written). Lanes outside the pixels given hold 0 in c, o and recorded.
CW_AVX512 __m512i refreshed(__m512i c, __m512i o, __m512i recorded, __mmask64 *stale) {
    const __mmask64 kept = _mm512_cmpeq_epi8_mask(c, recorded);
    *stale = _knot_mask64(kept);
    return _mm512_maskz_mov_epi8(kept, o);
}

// The owner whose row served the last block with owned pixels, and its row: the blocks of
// a sprite share it, so that most blocks need no owner read back from the vector lanes.
struct Current {
    __m512i id;                   // in every lane; 0 before the first owner
    const uint8_t (*row)[256];
};

// The colours of 64 pixels of indices c and owners o (lanes without a pixel hold owner 0);
// the changed flags of the owned ones are added to the byte lanes of `counts`. Returns 0
// when no pixel is owned and nothing is to be written; the colours are in lookup order.
template <bool Write>
CW_AVX512 int colours_of(const ComposeTable *table, __m512i c, __m512i o, const Constants &k,
                         Current &current, __m512i &counts, Colours &colours) {
    const __mmask64 owned = _mm512_test_epi8_mask(o, o);
    if (!Write && _kortestz_mask64_u8(owned, owned)) return 0;
    c = _mm512_permutexvar_epi32(k.order, c);
    const __mmask64 high = _mm512_movepi8_mask(c);
    const __mmask64 low = _knot_mask64(high);
    const uint8_t(*rows)[compose_planes][256] = table->planes;
    if (_kortestz_mask64_u8(owned, owned)) {   // row 0: base colours, no flags
        colours = pick_colours(rows[0], c, low, high);
        return 1;
    }
    o = _mm512_permutexvar_epi32(k.order, o);
    const __mmask64 unowned = _mm512_testn_epi8_mask(o, o);
    const __mmask64 mine = _mm512_cmpeq_epi8_mask(o, current.id);
    if (_kortestc_mask64_u8(mine, unowned)) {
        // Every owned pixel is the current owner's: inside a sprite all of them, at its
        // edges some beside unowned ones.
        const uint8_t(*row)[256] = current.row;
        const __m512i changed = pick(row[compose_plane_changed], c, low, high);
        if (_kortestc_mask64_u8(mine, mine)) {
            counts = _mm512_add_epi8(counts, changed);
            if (Write) colours = pick_colours(row, c, low, high);
            return 1;
        }
        counts = _mm512_mask_add_epi8(counts, mine, counts, changed);
        if (Write) {
            colours = pick_colours(rows[0], c, low, high);
            colours.blue = _mm512_mask_mov_epi8(colours.blue, mine,
                                                pick(row[compose_plane_blue], c, low, high));
            colours.green = _mm512_mask_mov_epi8(colours.green, mine,
                                                 pick(row[compose_plane_green], c, low, high));
            colours.red = _mm512_mask_mov_epi8(colours.red, mine,
                                               pick(row[compose_plane_red], c, low, high));
        }
        return 1;
    }
    // Other owners: the base colours, then each owner's row where it owns; the last one
    // becomes the current owner.
    if (Write) colours = pick_colours(rows[0], c, low, high);
    __mmask64 left = _knot_mask64(unowned);
    do {
        const uint32_t lane = first_lane(left);
        const __m512i id = _mm512_permutexvar_epi8(_mm512_set1_epi8(char(lane)), o);
        const __mmask64 its = _mm512_cmpeq_epi8_mask(o, id);
        const uint8_t(*row)[256] = rows[_mm_cvtsi128_si32(_mm512_castsi512_si128(id)) & 0xFF];
        counts = _mm512_mask_add_epi8(counts, its, counts,
                                      pick(row[compose_plane_changed], c, low, high));
        if (Write) {
            colours.blue = _mm512_mask_mov_epi8(colours.blue, its,
                                                pick(row[compose_plane_blue], c, low, high));
            colours.green = _mm512_mask_mov_epi8(colours.green, its,
                                                 pick(row[compose_plane_green], c, low, high));
            colours.red = _mm512_mask_mov_epi8(colours.red, its,
                                               pick(row[compose_plane_red], c, low, high));
        }
        current = Current{id, row};
        left = _kandn_mask64(its, left);
    } while (!_kortestz_mask64_u8(left, left));
    return 1;
}

// 64 pixels in a row.
template <bool Write, bool Refresh>
CW_AVX512 __m512i compose_block(const ComposeTable *table, uint8_t *ind, uint8_t *own,
                                const uint8_t *live, uint32_t *out, const Constants &k,
                                Current &current, __m512i counts) {
    const __m512i c = load(Refresh ? live : ind);
    __m512i o = load(own);
    if (Refresh) {
        __mmask64 stale;
        o = refreshed(c, o, load(ind), &stale);
        if (!_kortestz_mask64_u8(stale, stale)) {
            _mm512_storeu_si512(own, o);
            _mm512_storeu_si512(ind, c);
        }
    }
    Colours colours;
    if (colours_of<Write>(table, c, o, k, current, counts, colours) && Write) {
        const Words w = words_of(colours);
        _mm512_storeu_si512(out, w.q[0]);
        _mm512_storeu_si512(out + 16, w.q[1]);
        _mm512_storeu_si512(out + 32, w.q[2]);
        _mm512_storeu_si512(out + 48, w.q[3]);
    }
    return counts;
}

// The first n pixels of a row's last block (n below 64): lanes past n are neither read
// nor written, and hold 0.
template <bool Write, bool Refresh>
CW_AVX512 __m512i compose_tail(const ComposeTable *table, uint8_t *ind, uint8_t *own,
                               const uint8_t *live, uint32_t *out, int32_t n, const Constants &k,
                               Current &current, __m512i counts) {
    const __mmask64 valid =
        _mm512_cmplt_epu8_mask(load(lane_numbers), _mm512_set1_epi8(char(n)));
    const __m512i c = _mm512_maskz_loadu_epi8(valid, Refresh ? live : ind);
    __m512i o = _mm512_maskz_loadu_epi8(valid, own);
    if (Refresh) {
        __mmask64 stale;
        o = refreshed(c, o, _mm512_maskz_loadu_epi8(valid, ind), &stale);
        if (!_kortestz_mask64_u8(stale, stale)) {
            _mm512_mask_storeu_epi8(own, valid, o);
            _mm512_mask_storeu_epi8(ind, valid, c);
        }
    }
    Colours colours;
    if (colours_of<Write>(table, c, o, k, current, counts, colours) && Write) {
        const Words w = words_of(colours);
        for (int32_t q = 0; 16 * q < n; ++q) {
            const int32_t left = n - 16 * q;
            const __mmask16 m = left >= 16 ? __mmask16(0xFFFF) : __mmask16((1u << left) - 1);
            _mm512_mask_storeu_epi32(out + 16 * q, m, w.q[q]);
        }
    }
    return counts;
}

// A few pixels at the end of a row, one at a time from the table's 32-bit entries: for up
// to `few` of them cheaper than a block of 64 lanes.
constexpr int32_t few = 8;

template <bool Write, bool Refresh>
CW_AVX512 int32_t few_pixels(const uint32_t *table, uint8_t *ind, uint8_t *own,
                             const uint8_t *live, uint32_t *out, int32_t n) {
    int32_t count = 0;
    for (int32_t j = 0; j < n; ++j) {
        const uint8_t c = Refresh ? live[j] : ind[j];
        uint8_t o = own[j];
        if (Refresh && c != ind[j]) {
            o = own[j] = 0;
            ind[j] = c;
        }
        const uint32_t e = table[uint32_t(o) << 8 | c];
        count += int32_t(e >> 31);
        if (Write) out[j] = e & compose_colour_mask;
    }
    return count;
}

template <bool Write, bool Refresh>
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) int32_t compose_all(
    const ComposeRows &r) {
    Constants k;
    k.order = load(lookup_order);
    const ComposeTable *table = r.table;
    const int32_t n = r.width, height = r.height;
    const ptrdiff_t plane_step = r.plane_width, live_step = r.live_step;
    const ptrdiff_t out_step = r.output_pitch;
    uint8_t *ind = r.indices, *own = r.owner;
    const uint8_t *live = r.live;
    uint32_t *out = r.output;
    const int32_t whole = n / block * block;   // the columns of the row's blocks of 64
    const int32_t rest = n - whole;
    // Rows summed at a time: a row adds at most 1 to a lane for each of its blocks.
    const int32_t rows_per_sum = blocks_per_sum / (whole / block + 1);
    int32_t count = 0;
    Current current{_mm512_setzero_si512(), table->planes[0]};
    for (int32_t i = 0; i < height;) {
        __m512i counts = _mm512_setzero_si512();
        const int32_t last = height - i < rows_per_sum ? height : i + rows_per_sum;
        for (; i < last; ++i) {
            for (int32_t j = 0; j < whole; j += block)
                counts = compose_block<Write, Refresh>(table, ind + j, own + j,
                                                       Refresh ? live + j : nullptr,
                                                       Write ? out + j : nullptr, k, current,
                                                       counts);
            if (rest > few)
                counts = compose_tail<Write, Refresh>(table, ind + whole, own + whole,
                                                      Refresh ? live + whole : nullptr,
                                                      Write ? out + whole : nullptr, rest, k,
                                                      current, counts);
            else if (rest != 0)
                count += few_pixels<Write, Refresh>(table->entry.data(), ind + whole,
                                                    own + whole,
                                                    Refresh ? live + whole : nullptr,
                                                    Write ? out + whole : nullptr, rest);
            ind += plane_step;
            own += plane_step;
            if (Refresh) live += live_step;
            if (Write) out += out_step;
        }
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
