/*
 * Builds the table that maps an owner and an index to a final colour, then composes rectangles of
 * the index and owner planes through it, counting the pixels that differ from their base colour.
 * The two composing entry points check their arguments, describe the transfer as a ComposeRows and
 * pass it to kernel_paths.compose_rows. The SSE2 kernel here takes each row in blocks of 16, then
 * one overlapping block or single pixels for the rest. The table rows of every owner that can
 * occur must be filled beforehand, because the kernels look entries up unchecked.
 */
#include "render/compose_table.h"

#include <cstddef>

#include "os/kernel_paths.h"
#include "render/compose_paths.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Both ends are inclusive: under a palette owner, indices 0 to 9 and 246 to 255 keep their base
// colour.
constexpr uint32_t first_custom_index = 10;
constexpr uint32_t last_custom_index = 245;

// Both arguments must already be masked to 24 bits, or a stray top byte would count as a
// difference or pass for the flag. Colour 0x00FF0000 over base 0x000000FF gives 0x80FF0000; equal
// colours give the plain colour.
inline uint32_t entry_of(uint32_t colour, uint32_t base) {
    return colour | (colour != base ? compose_changed : 0);
}

#if defined(__SSE2__)

// Unaligned, since a transfer may start at any column of the plane.
inline __m128i load(const uint8_t *p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}

inline void store(uint8_t *p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v); }

// Adds the four lanes by folding: a, b, c, d become a + c and b + d in the low two lanes, then
// their sum in the lowest.
inline int32_t lane_sum(__m128i v) {
    v = _mm_add_epi32(v, _mm_srli_si128(v, 8));
    v = _mm_add_epi32(v, _mm_srli_si128(v, 4));
    return _mm_cvtsi128_si32(v);
}

// 16 unowned pixels: row 0, whose entries carry no flag, stored as they are.
inline void base_block(const uint32_t *row0, const uint8_t *c, uint32_t *out) {
    for (int q = 0; q < 16; q += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + q),
                         _mm_setr_epi32(int(row0[c[q]]), int(row0[c[q + 1]]),
                                        int(row0[c[q + 2]]), int(row0[c[q + 3]])));
}

// 16 pixels of one owner: the entries of its row, picked by index alone.
template <bool Write>
inline void row_block(const uint32_t *row, const uint8_t *c, uint32_t *out, __m128i &changed) {
    const __m128i colour = _mm_set1_epi32(int(compose_colour_mask));
    for (int q = 0; q < 16; q += 4) {
        const __m128i e = _mm_setr_epi32(int(row[c[q]]), int(row[c[q + 1]]), int(row[c[q + 2]]),
                                         int(row[c[q + 3]]));
        // The logical shift leaves just the flag, 1 or 0, so each lane of `changed` counts the
        // flagged pixels that passed through it.
        changed = _mm_add_epi32(changed, _mm_srli_epi32(e, 31));
        if (Write)
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + q), _mm_and_si128(e, colour));
    }
}

// Four entries picked by the 16-bit keys (owner << 8 | index) in lanes k..k + 3 of `keys`.
#define CW_ENTRIES(keys, k)                                                                   \
    _mm_setr_epi32(int(table[_mm_extract_epi16(keys, k)]),                                    \
                   int(table[_mm_extract_epi16(keys, k + 1)]),                                \
                   int(table[_mm_extract_epi16(keys, k + 2)]),                                \
                   int(table[_mm_extract_epi16(keys, k + 3)]))

// 16 pixels with owners: one lookup each by owner and index; the flags are counted per lane
// into `changed` and left out of the stored colours.
template <bool Write>
inline void keyed_block(const uint32_t *table, __m128i c, __m128i o, uint32_t *out,
                        __m128i &changed) {
    // Index in the low byte and owner in the high byte of each 16-bit lane make the entry number
    // directly: owner 2 with index 5 gives 0x0205, entry 517. The low half holds pixels 0 to 7,
    // the high half 8 to 15. The extraction zero-extends, so owners from 128 up don't turn into
    // negative subscripts.
    const __m128i lo = _mm_unpacklo_epi8(c, o), hi = _mm_unpackhi_epi8(c, o);
    const __m128i e[4] = {CW_ENTRIES(lo, 0), CW_ENTRIES(lo, 4), CW_ENTRIES(hi, 0),
                          CW_ENTRIES(hi, 4)};
    const __m128i colour = _mm_set1_epi32(int(compose_colour_mask));
    for (int q = 0; q < 4; ++q) {
        changed = _mm_add_epi32(changed, _mm_srli_epi32(e[q], 31));
        if (Write)
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 4 * q),
                             _mm_and_si128(e[q], colour));
    }
}

// The keyed block as keyed_block composes it; returns its flags, one bit per pixel.
inline int keyed_flags(const uint32_t *table, __m128i c, __m128i o, uint32_t *out) {
    const __m128i lo = _mm_unpacklo_epi8(c, o), hi = _mm_unpackhi_epi8(c, o);
    const __m128i e[4] = {CW_ENTRIES(lo, 0), CW_ENTRIES(lo, 4), CW_ENTRIES(hi, 0),
                          CW_ENTRIES(hi, 4)};
    const __m128i colour = _mm_set1_epi32(int(compose_colour_mask));
    int flags = 0;
    for (int q = 0; q < 4; ++q) {
        // The flag is the sign bit that movemask gathers, so bit p of the result belongs to pixel
        // p. The caller needs them apart to leave out pixels it has already counted.
        flags |= _mm_movemask_ps(_mm_castsi128_ps(e[q])) << (4 * q);
        if (out != nullptr)
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 4 * q),
                             _mm_and_si128(e[q], colour));
    }
    return flags;
}
#undef CW_ENTRIES

#endif

// One transfer row of n pixels. With Refresh the colours are those of the live bytes, which
// first become the recorded indices (dropping the owners of pixels that changed).
template <bool Write, bool Refresh>
int32_t compose_row(const uint32_t *table, uint8_t *ind, uint8_t *own, const uint8_t *live,
                    int32_t n, uint32_t *out) {
    const uint8_t *colour_of = Refresh ? live : ind;
    int32_t count = 0;
    int32_t j = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    __m128i changed = zero;
    // Leaves j at a multiple of 16 with at most 15 pixels to go.
    for (; j + 16 <= n; j += 16) {
        const __m128i c = load(colour_of + j);
        __m128i o = load(own + j);
        if (Refresh) {
            const __m128i kept = _mm_cmpeq_epi8(c, load(ind + j));
            // When all 16 bytes match, both planes already hold the right values and the stores
            // are skipped.
            if (_mm_movemask_epi8(kept) != 0xFFFF) {
                // `kept` is 0xFF where the byte is unchanged and 0 elsewhere, so the AND clears
                // just the owners of changed pixels. The tests below must see this updated `o`,
                // not the owners as loaded.
                o = _mm_and_si128(o, kept);
                store(own + j, o);
                store(ind + j, c);
            }
        }
        // Nothing is added to `changed` here because row 0 never carries the flag.
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(o, zero)) == 0xFFFF) {
            if (Write) base_block(table, colour_of + j, out + j);
            continue;
        }
        // Inside a sprite all 16 pixels usually have its owner: one row serves them.
        const uint8_t first = uint8_t(_mm_cvtsi128_si32(o));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(o, _mm_set1_epi8(char(first)))) == 0xFFFF) {
            // Owner 3's row, for instance, starts at entry 768.
            row_block<Write>(table + (uint32_t(first) << 8), colour_of + j,
                             Write ? out + j : nullptr, changed);
            continue;
        }
        keyed_block<Write>(table, c, o, Write ? out + j : nullptr, changed);
    }
    count += lane_sum(changed);
    // The last few pixels of a row at least 16 long: the last 16 pixels again, counting only
    // those not done yet. Doing a pixel twice gives it the same colour and the same record.
    if (j < n && n >= 16) {
        // With n = 20 the loop stops at j = 16, so at = 4 and done = 12: the block covers pixels 4
        // to 19, and shifting the flags right by 12 leaves those of pixels 16 to 19.
        const int32_t at = n - 16;
        const int done = j - at;
        const __m128i c = load(colour_of + at);
        __m128i o = load(own + at);
        if (Refresh) {
            // Pixels the loop has refreshed compare equal now, so an owner it dropped stays 0 and
            // one it kept survives.
            const __m128i kept = _mm_cmpeq_epi8(c, load(ind + at));
            o = _mm_and_si128(o, kept);
            store(own + at, o);
            store(ind + at, c);
        }
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(o, zero)) == 0xFFFF) {
            if (Write) base_block(table, colour_of + at, out + at);
        } else {
            const int flags = keyed_flags(table, c, o, Write ? out + at : nullptr);
            count += __builtin_popcount(unsigned(flags) >> done);
        }
        // Leaves the scalar pass below with no pixels. It does the whole row when n is below 16 or
        // SSE2 is not compiled in.
        j = n;
    }
#endif
    return count + compose_pixels<Write, Refresh>(table, ind, own, colour_of, out, j, n);
}

template <bool Refresh>
int32_t compose_all_rows(const ComposeRows &k) {
    const uint32_t *table = k.table->entry.data();
    int32_t count = 0;
    for (int32_t i = 0; i < k.height; ++i) {
        // Widened before multiplying, so a large plane can't overflow 32 bits.
        const ptrdiff_t at = ptrdiff_t(i) * k.plane_width;
        const uint8_t *row = Refresh ? k.live + ptrdiff_t(i) * k.live_step : nullptr;
        if (k.output != nullptr)
            count += compose_row<true, Refresh>(table, k.indices + at, k.owner + at, row,
                                                k.width, k.output + ptrdiff_t(i) * k.output_pitch);
        else
            count += compose_row<false, Refresh>(table, k.indices + at, k.owner + at, row,
                                                 k.width, nullptr);
    }
    return count;
}

}  // namespace

int wg26_transfer_fits(const Transfer *transfer, int32_t plane_width, int32_t plane_height,
                       int32_t output_pitch, uint32_t output_capacity) {
    if (transfer == nullptr || plane_width <= 0 || plane_height <= 0) return 0;
    const Transfer &t = *transfer;
    if (t.src_x < 0 || t.src_y < 0 || t.width <= 0 || t.height <= 0) return 0;
    // The sums are taken in 64 bits, so a huge src_x or width can't wrap round and pass.
    if (int64_t(t.src_x) + t.width > plane_width || int64_t(t.src_y) + t.height > plane_height)
        return 0;
    if (output_pitch < t.width) return 0;
    // The last row needs its width, not a full pitch: width 10, height 3 and pitch 16 need 42
    // pixels, not 48.
    return int64_t(t.height - 1) * output_pitch + t.width <= int64_t(output_capacity);
}

void wg26_fill_compose_rows(ComposeTable *out, uint32_t first, uint32_t last,
                            const palette_t *base, const palette_t *table,
                            uint32_t palette_count, const ChairColors *chair) {
    // A refused call leaves the table as it was.
    if (out == nullptr || base == nullptr || first > last || last > 255) return;
    const uint32_t limit = palette_count < max_palette_id ? palette_count : max_palette_id;
    for (uint32_t o = first; o <= last; ++o) {
        uint32_t *row = out->entry.data() + (o << 8);
        const uint32_t slot = o - first_chair_code;   // wraps for palette ids
        // A chair code whose slot is not below the count falls through to the base colours, since
        // the palette limit ends below the chair codes.
        if (o >= first_chair_code && chair != nullptr && slot < chair->count) {
            const uint32_t colour = (*base)[chair->slots[slot]] & compose_colour_mask;
            for (uint32_t c = 0; c < 256; ++c) {
                const uint32_t b = (*base)[c] & compose_colour_mask;
                // The whole row takes one colour except the key index, which is compared with
                // itself and so stays unflagged.
                row[c] = entry_of(c == key_index ? b : colour, b);
            }
        } else if (o != 0 && o <= limit && table != nullptr) {
            for (uint32_t c = 0; c < 256; ++c) {
                const uint32_t b = (*base)[c] & compose_colour_mask;
                const bool custom = c >= first_custom_index && c <= last_custom_index;
                // `table` is subscripted by the owner id itself, so it must reach element `limit`;
                // element 0 is not read.
                row[c] = entry_of(custom ? table[o][c] & compose_colour_mask : b, b);
            }
        } else {
            // Row 0 always ends here, which gives the unflagged entries that base_block stores
            // unmasked.
            for (uint32_t c = 0; c < 256; ++c) row[c] = (*base)[c] & compose_colour_mask;
        }
        uint8_t(&planes)[compose_planes][256] = out->planes[o];
        for (uint32_t c = 0; c < 256; ++c) {
            // Split from the finished row so both forms agree: 0x80112233 becomes blue 0x33, green
            // 0x22, red 0x11 and changed 1.
            planes[compose_plane_blue][c] = uint8_t(row[c]);
            planes[compose_plane_green][c] = uint8_t(row[c] >> 8);
            planes[compose_plane_red][c] = uint8_t(row[c] >> 16);
            planes[compose_plane_changed][c] = uint8_t(row[c] >> 31);
        }
    }
}

namespace {

// The transfer's rows of the checked arguments.
ComposeRows rows_of(const ComposeTable *table, uint8_t *indices, uint8_t *owner,
                    int32_t plane_width, const Transfer &t, uint32_t *output,
                    int32_t output_pitch) {
    // Valid only after wg26_transfer_fits has ruled out negative origins. Both planes share the
    // offset: src_y 2, src_x 5 and a plane width of 640 give 1285.
    const size_t at = size_t(t.src_y) * size_t(plane_width) + size_t(t.src_x);
    return ComposeRows{table, indices + at, owner + at, plane_width, t.width, t.height,
                       nullptr, 0, output, output_pitch};
}

}  // namespace

int32_t compose_rows_sse2(const ComposeRows &rows) {
    return rows.live != nullptr ? compose_all_rows<true>(rows) : compose_all_rows<false>(rows);
}

int32_t wg26_compose_table(const ComposeTable *table, const uint8_t *indices,
                           const uint8_t *owner, int32_t plane_width, int32_t plane_height,
                           const Transfer *transfer, uint32_t *output, int32_t output_pitch,
                           uint32_t output_capacity) {
    if (table == nullptr || indices == nullptr || owner == nullptr || transfer == nullptr)
        return 0;
    // Copied so that the check and the kernel work from the same values.
    const Transfer t = *transfer;
    if (!wg26_transfer_fits(&t, plane_width, plane_height, output_pitch, output_capacity))
        return 0;
    // Without live rows the kernels only read the planes.
    return kernel_paths.compose_rows(rows_of(table, const_cast<uint8_t *>(indices),
                                             const_cast<uint8_t *>(owner), plane_width, t,
                                             output, output_pitch));
}

int32_t wg26_refresh_compose(const ComposeTable *table, uint8_t *indices, uint8_t *owner,
                             int32_t plane_width, int32_t plane_height,
                             const Transfer *transfer, const uint8_t *live, int32_t live_pitch,
                             uint32_t *output, int32_t output_pitch, uint32_t output_capacity) {
    if (table == nullptr || indices == nullptr || owner == nullptr || transfer == nullptr ||
        live == nullptr)
        return 0;
    const Transfer t = *transfer;
    if (!wg26_transfer_fits(&t, plane_width, plane_height, output_pitch, output_capacity))
        return 0;
    // Live rows start at column 0, so each must reach past src_x + width. This also refuses a zero
    // or negative pitch, and the sum can't overflow because the fit check bounded it by
    // plane_width.
    if (live_pitch < t.src_x + t.width) return 0;
    ComposeRows rows = rows_of(table, indices, owner, plane_width, t, output, output_pitch);
    // The live rows are bottom-up: the transfer's first row is the last in memory.
    rows.live = live + ptrdiff_t(t.height - 1) * live_pitch + t.src_x;
    // With height 3, pitch 100 and src_x 4, rows 0, 1 and 2 are read at live + 204, 104 and 4.
    rows.live_step = -live_pitch;
    return kernel_paths.compose_rows(rows);
}
