// The composition rows with 512-bit vectors, 64 pixels at a time: each byte of a colour,
// and its changed flag, is picked from the owner's byte planes of the table by byte
// permutes (AVX-512 F, BW and VBMI). In rows of one or two blocks (the narrow rectangles
// that presentation copies around sprites) each block is loaded and refreshed while the
// one before it is looked up, since a block's lookups wait on its own loads. The functions
// carry their own target, so the rest of the module stays SSE2; only 8 vector registers
// exist in 32-bit code.
#include "os/kernel_paths.h"
#include "render/compose_paths.h"
#include "render/compose_table.h"

#if CW_X86
#include "os/avx512_intrinsics.h"

#include <cstddef>
#include <cstdint>

#define CW_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi"), always_inline)) inline

namespace {

constexpr int32_t block = 64;

// The order the lookups work in: 32-bit group 4L + k holds the pixels of group 4k + L, so
// that unpacking the blue, green and red bytes within each 128-bit lane yields the pixels
// in their own order (see words_of). The order is its own inverse.
alignas(64) constexpr int32_t lookup_order[16] = {0, 4, 8, 12, 1, 5, 9, 13,
                                                  2, 6, 10, 14, 3, 7, 11, 15};

CW_AVX512 __m512i load(const void *p) { return _mm512_loadu_si512(p); }

// Byte x of each lane's 256-byte plane; `high` marks the lanes whose index is 128 or more.
// The two halves are looked up independently and blended.
CW_AVX512 __m512i pick(const uint8_t *plane, __m512i x, __mmask64 high) {
    const __m512i below = _mm512_permutex2var_epi8(load(plane), x, load(plane + 64));
    const __m512i above = _mm512_permutex2var_epi8(load(plane + 128), x, load(plane + 192));
    return _mm512_mask_blend_epi8(high, below, above);
}

struct Colours {
    __m512i blue, green, red;
};

CW_AVX512 Colours pick_colours(const uint8_t (*row)[256], __m512i x, __mmask64 high) {
    return {pick(row[compose_plane_blue], x, high), pick(row[compose_plane_green], x, high),
            pick(row[compose_plane_red], x, high)};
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

// What every block of a call shares: the lookup order, and for the rows' last block when
// it has fewer than 64 pixels, their number and lanes.
struct Constants {
    __m512i order;     // lookup_order
    int32_t tail;      // pixels of a row's last block, below 64 (0: none)
    __mmask64 valid;   // the lanes of those pixels, in pixel order
    __mmask64 past;    // the lanes past them, in lookup order
};

CW_AVX512 Constants constants_for(int32_t tail) {
    Constants k;
    k.order = load(lookup_order);
    k.tail = tail;
    const __m512i n = _mm512_set1_epi8(char(tail));
    k.valid = _mm512_cmplt_epu8_mask(load(lane_numbers), n);
    k.past = _mm512_cmpge_epu8_mask(_mm512_permutexvar_epi32(k.order, load(lane_numbers)), n);
    return k;
}

// The owner whose row served the last block with owned pixels, and its row: the blocks of
// a sprite share it, so that most blocks need no owner read back from the vector lanes.
struct Current {
    __m512i id;                   // in every lane; 0 before the first owner
    const uint8_t (*row)[256];
};

// The colours of 64 pixels whose indices x are in lookup order and whose owners o are in
// pixel order (lanes without a pixel hold index and owner 0, and with Tail are the lanes
// `past`, which are neither counted nor need a colour); the changed flags of the owned
// pixels are added to the byte lanes of `counts`. Returns 0 when no pixel is owned and
// nothing is to be written; the colours are in lookup order.
template <bool Write, bool Tail>
CW_AVX512 int colours_of(const ComposeTable *table, __m512i x, __m512i o, const Constants &k,
                         Current &current, __m512i &counts, Colours &colours) {
    const __mmask64 owned = _mm512_test_epi8_mask(o, o);
    if (!Write && _kortestz_mask64_u8(owned, owned)) return 0;
    const __mmask64 high = _mm512_movepi8_mask(x);
    const uint8_t(*rows)[compose_planes][256] = table->planes;
    if (_kortestz_mask64_u8(owned, owned)) {   // row 0: base colours, no flags
        colours = pick_colours(rows[0], x, high);
        return 1;
    }
    o = _mm512_permutexvar_epi32(k.order, o);
    const __mmask64 unowned = _mm512_testn_epi8_mask(o, o);
    const __mmask64 mine = _mm512_cmpeq_epi8_mask(o, current.id);
    if (_kortestc_mask64_u8(mine, unowned)) {
        // Every owned pixel is the current owner's (never owner 0 here: with no current
        // owner yet, `mine` is `unowned`): inside a sprite all of them, at its edges some
        // beside unowned ones.
        const uint8_t(*row)[256] = current.row;
        if (Tail ? _kortestc_mask64_u8(mine, k.past) : _kortestc_mask64_u8(mine, mine)) {
            const __m512i changed = pick(row[compose_plane_changed], x, high);
            counts = Tail ? _mm512_mask_add_epi8(counts, mine, counts, changed)
                          : _mm512_add_epi8(counts, changed);
            if (Write) colours = pick_colours(row, x, high);
            return 1;
        }
        if (!Write) {
            counts = _mm512_mask_add_epi8(counts, mine, counts,
                                          pick(row[compose_plane_changed], x, high));
            return 1;
        }
        // Both rows: its pixels take its colours, and count where a colour is not their
        // base colour (which is what the changed flag records).
        const Colours base = pick_colours(rows[0], x, high);
        colours.blue = _mm512_mask_mov_epi8(base.blue, mine,
                                            pick(row[compose_plane_blue], x, high));
        colours.green = _mm512_mask_mov_epi8(base.green, mine,
                                             pick(row[compose_plane_green], x, high));
        colours.red = _mm512_mask_mov_epi8(base.red, mine,
                                           pick(row[compose_plane_red], x, high));
        constexpr int or_xor = 0xF6;   // a | (b ^ c)
        __m512i differs = _mm512_xor_si512(base.blue, colours.blue);
        differs = _mm512_ternarylogic_epi32(differs, base.green, colours.green, or_xor);
        differs = _mm512_ternarylogic_epi32(differs, base.red, colours.red, or_xor);
        counts = _mm512_add_epi8(counts, _mm512_min_epu8(differs, _mm512_set1_epi8(1)));
        return 1;
    }
    // Other owners: the base colours, then each owner's row where it owns; the last one
    // becomes the current owner.
    if (Write) colours = pick_colours(rows[0], x, high);
    __mmask64 left = _knot_mask64(unowned);
    do {
        const uint32_t lane = first_lane(left);
        const __m512i id = _mm512_permutexvar_epi8(_mm512_set1_epi8(char(lane)), o);
        const __mmask64 its = _mm512_cmpeq_epi8_mask(o, id);
        const uint8_t(*row)[256] = rows[_mm_cvtsi128_si32(_mm512_castsi512_si128(id)) & 0xFF];
        counts = _mm512_mask_add_epi8(counts, its, counts,
                                      pick(row[compose_plane_changed], x, high));
        if (Write) {
            colours.blue = _mm512_mask_mov_epi8(colours.blue, its,
                                                pick(row[compose_plane_blue], x, high));
            colours.green = _mm512_mask_mov_epi8(colours.green, its,
                                                 pick(row[compose_plane_green], x, high));
            colours.red = _mm512_mask_mov_epi8(colours.red, its,
                                               pick(row[compose_plane_red], x, high));
        }
        current = Current{id, row};
        left = _kandn_mask64(its, left);
    } while (!_kortestz_mask64_u8(left, left));
    return 1;
}

// A block's 64 pixels, or with Tail its first k.tail ones (lanes past them hold 0), read
// from the planes, or from the live bytes and refreshed: where the live byte differs from
// the recorded one the owner is dropped and both planes are written. Returns the indices
// in lookup order; `o` gets the owners.
template <bool Refresh, bool Tail>
CW_AVX512 __m512i read_block(uint8_t *ind, uint8_t *own, const uint8_t *live, const Constants &k,
                             __m512i &o) {
    const __mmask64 all = ~__mmask64(0);
    const __mmask64 valid = Tail ? k.valid : all;
    const __m512i c = Tail ? _mm512_maskz_loadu_epi8(valid, Refresh ? live : ind)
                           : load(Refresh ? live : ind);
    if (!Refresh) {
        o = Tail ? _mm512_maskz_loadu_epi8(valid, own) : load(own);
        return _mm512_permutexvar_epi32(k.order, c);
    }
    const __m512i recorded = Tail ? _mm512_maskz_loadu_epi8(valid, ind) : load(ind);
    const __mmask64 kept = _mm512_cmpeq_epi8_mask(c, recorded);
    o = _mm512_maskz_loadu_epi8(_kand_mask64(kept, valid), own);
    if (!_kortestc_mask64_u8(kept, kept)) {
        if (Tail) {
            _mm512_mask_storeu_epi8(own, valid, o);
            _mm512_mask_storeu_epi8(ind, valid, c);
        } else {
            _mm512_storeu_si512(own, o);
            _mm512_storeu_si512(ind, c);
        }
    }
    return _mm512_permutexvar_epi32(k.order, c);
}

// The colours of a block as 0x00RRGGBB words, 16 to a store; with Tail only those of its
// k.tail pixels.
template <bool Tail>
CW_AVX512 void write_block(const Colours &colours, uint32_t *out, const Constants &k) {
    const Words w = words_of(colours);
    if (!Tail) {
        _mm512_storeu_si512(out, w.q[0]);
        _mm512_storeu_si512(out + 16, w.q[1]);
        _mm512_storeu_si512(out + 32, w.q[2]);
        _mm512_storeu_si512(out + 48, w.q[3]);
        return;
    }
    const int32_t n = k.tail;
    const auto part = [n](int32_t q) {
        const int32_t left = n - 16 * q;
        return left >= 16 ? __mmask16(0xFFFF) : __mmask16((1u << left) - 1);
    };
    _mm512_mask_storeu_epi32(out, part(0), w.q[0]);
    if (n > 16) _mm512_mask_storeu_epi32(out + 16, part(1), w.q[1]);
    if (n > 32) _mm512_mask_storeu_epi32(out + 32, part(2), w.q[2]);
    if (n > 48) _mm512_mask_storeu_epi32(out + 48, part(3), w.q[3]);
}

// One block of a row, read and composed.
template <bool Write, bool Refresh, bool Tail>
CW_AVX512 void compose_block(const ComposeTable *table, uint8_t *ind, uint8_t *own,
                             const uint8_t *live, uint32_t *out, const Constants &k,
                             Current &current, __m512i &counts) {
    __m512i o;
    const __m512i x = read_block<Refresh, Tail>(ind, own, live, k, o);
    Colours colours;
    if (colours_of<Write, Tail>(table, x, o, k, current, counts, colours) && Write)
        write_block<Tail>(colours, out, k);
}

// A few pixels at the end of a row, one at a time from the table's 32-bit entries: for up
// to `few` of them cheaper than a block of 64 lanes.
constexpr int32_t few = 8;

template <bool Write, bool Refresh>
CW_AVX512 int32_t few_pixels(const uint32_t *table, uint8_t *ind, uint8_t *own,
                             const uint8_t *live, uint32_t *out, int32_t n) {
    return compose_pixels<Write, Refresh>(table, ind, own, Refresh ? live : ind, out, 0, n);
}

template <bool Write, bool Refresh>
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) int32_t compose_all(
    const ComposeRows &r) {
    const ComposeTable *table = r.table;
    const int32_t n = r.width, height = r.height;
    const ptrdiff_t plane_step = r.plane_width, live_step = r.live_step;
    const ptrdiff_t out_step = r.output_pitch;
    uint8_t *ind = r.indices, *own = r.owner;
    const uint8_t *live = r.live;
    uint32_t *out = r.output;
    const int32_t whole = n / block * block;   // the columns of the row's blocks of 64
    const int32_t rest = n - whole;
    const Constants k = constants_for(rest);
    // Rows summed at a time: a row adds at most 1 to a lane for each of its blocks.
    const int32_t rows_per_sum = blocks_per_sum / (whole / block + 1);
    int32_t count = 0;
    Current current{_mm512_setzero_si512(), table->planes[0]};
    for (int32_t i = 0; i < height;) {
        __m512i counts = _mm512_setzero_si512();
        const int32_t last = height - i < rows_per_sum ? height : i + rows_per_sum;
        for (; i < last; ++i) {
            for (int32_t j = 0; j < whole; j += block)
                compose_block<Write, Refresh, false>(table, ind + j, own + j,
                                                     Refresh ? live + j : nullptr,
                                                     Write ? out + j : nullptr, k, current,
                                                     counts);
            if (rest > few)
                compose_block<Write, Refresh, true>(table, ind + whole, own + whole,
                                                    Refresh ? live + whole : nullptr,
                                                    Write ? out + whole : nullptr, k, current,
                                                    counts);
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

// Rows of one block: with Tail fewer than 64 pixels, otherwise 64 and up to `few` more one
// at a time. Each row's lookups wait on its loads, so the next row is read and refreshed
// before this one is composed.
template <bool Write, bool Refresh, bool Tail>
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) int32_t compose_narrow(
    const ComposeRows &r) {
    const ComposeTable *table = r.table;
    const int32_t height = r.height, rest = Tail ? 0 : r.width - block;
    const ptrdiff_t plane_step = r.plane_width, live_step = r.live_step;
    const ptrdiff_t out_step = r.output_pitch;
    uint8_t *ind = r.indices, *own = r.owner;
    const uint8_t *live = r.live;
    uint32_t *out = r.output;
    const Constants k = constants_for(Tail ? r.width : 0);
    int32_t count = 0;
    Current current{_mm512_setzero_si512(), table->planes[0]};
    __m512i counts = _mm512_setzero_si512();
    __m512i o;
    __m512i x = read_block<Refresh, Tail>(ind, own, live, k, o);
    for (int32_t i = 0; i < height; ++i) {
        __m512i next_x = x, next_o = o;
        if (i + 1 < height)
            next_x = read_block<Refresh, Tail>(ind + plane_step, own + plane_step,
                                               Refresh ? live + live_step : nullptr, k, next_o);
        Colours colours;
        if (colours_of<Write, Tail>(table, x, o, k, current, counts, colours) && Write)
            write_block<Tail>(colours, out, k);
        if (rest != 0)
            count += few_pixels<Write, Refresh>(table->entry.data(), ind + block, own + block,
                                                Refresh ? live + block : nullptr,
                                                Write ? out + block : nullptr, rest);
        x = next_x;
        o = next_o;
        ind += plane_step;
        own += plane_step;
        if (Refresh) live += live_step;
        if (Write) out += out_step;
        if ((i + 1) % blocks_per_sum == 0) {
            count += byte_sum(counts);
            counts = _mm512_setzero_si512();
        }
    }
    return count + byte_sum(counts);
}

// Rows of a block and a shorter one after it: each block is read and refreshed while the
// one before it is composed, the first of the next row while the second of this one is.
template <bool Write, bool Refresh>
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) int32_t compose_two(
    const ComposeRows &r) {
    const ComposeTable *table = r.table;
    const int32_t height = r.height;
    const ptrdiff_t plane_step = r.plane_width, live_step = r.live_step;
    const ptrdiff_t out_step = r.output_pitch;
    uint8_t *ind = r.indices, *own = r.owner;
    const uint8_t *live = r.live;
    uint32_t *out = r.output;
    const Constants k = constants_for(r.width - block);
    int32_t count = 0;
    Current current{_mm512_setzero_si512(), table->planes[0]};
    __m512i counts = _mm512_setzero_si512();
    __m512i o;
    __m512i x = read_block<Refresh, false>(ind, own, live, k, o);
    for (int32_t i = 0; i < height; ++i) {
        __m512i tail_o;
        const __m512i tail_x = read_block<Refresh, true>(ind + block, own + block,
                                                         Refresh ? live + block : nullptr, k,
                                                         tail_o);
        Colours colours;
        if (colours_of<Write, false>(table, x, o, k, current, counts, colours) && Write)
            write_block<false>(colours, out, k);
        if (i + 1 < height)
            x = read_block<Refresh, false>(ind + plane_step, own + plane_step,
                                           Refresh ? live + live_step : nullptr, k, o);
        if (colours_of<Write, true>(table, tail_x, tail_o, k, current, counts, colours) && Write)
            write_block<true>(colours, out + block, k);
        ind += plane_step;
        own += plane_step;
        if (Refresh) live += live_step;
        if (Write) out += out_step;
        if ((i + 1) % (blocks_per_sum / 2) == 0) {
            count += byte_sum(counts);
            counts = _mm512_setzero_si512();
        }
    }
    return count + byte_sum(counts);
}

template <bool Write, bool Refresh>
int32_t compose_rows_with(const ComposeRows &rows) {
    if (rows.width <= few || rows.width >= 2 * block) return compose_all<Write, Refresh>(rows);
    if (rows.width > block + few) return compose_two<Write, Refresh>(rows);
    return rows.width < block ? compose_narrow<Write, Refresh, true>(rows)
                              : compose_narrow<Write, Refresh, false>(rows);
}

}  // namespace

int32_t compose_rows_avx512(const ComposeRows &rows) {
    if (rows.live != nullptr)
        return rows.output != nullptr ? compose_rows_with<true, true>(rows)
                                      : compose_rows_with<false, true>(rows);
    return rows.output != nullptr ? compose_rows_with<true, false>(rows)
                                  : compose_rows_with<false, false>(rows);
}

#else

int32_t compose_rows_avx512(const ComposeRows &rows) { return compose_rows_sse2(rows); }

#endif
