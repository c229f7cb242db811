/*
 * Validates a paint request and its source range, reads the request and its colour or index table
 * through a supplied reader, and paints the pixels into a live bitmap and the planes kept beside
 * it. With a palette, a colour has two positions spread over the four palettes of a set, so a
 * painted pixel can differ from the index it covers. Filling, matching and painting a set share
 * the same lookup tables and must agree on them. Source index 0 is transparent throughout. Nothing
 * is remembered here between calls; the underlay plane carries what later paints need.
 */
#include "bridge/pawlets_core.h"

#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "render/render_types.h"

namespace {

constexpr std::array<uint8_t, 256> table_of(uint8_t (*f)(uint8_t)) {
    std::array<uint8_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) t[i] = f(uint8_t(i));
    return t;
}

// Source 200 keeps position 200 in part 0, while 3 moves to 13 and 250 to 24, both in part 1. The
// part keeps them apart from sources 13 and 24, which hold the same positions in part 0.
constexpr std::array<uint8_t, 256> tokens = table_of(pawlets_token);
constexpr std::array<uint8_t, 256> parts = table_of(pawlets_part);
constexpr std::array<uint8_t, 256> shifted = table_of(pawlets_shifted);

constexpr bool positions_in_custom_range() {
    // Index 0 is left out because a source pixel of 0 is not painted.
    for (uint32_t i = 1; i < 256; ++i)
        if (tokens[i] < 10 || tokens[i] > 245 || shifted[tokens[i]] < 10 || shifted[tokens[i]] > 245)
            return false;
    return true;
}
static_assert(positions_in_custom_range(), "painted positions must lie in 10..245");
static_assert(pawlets_token(3) == 13 && pawlets_token(250) == 24 && pawlets_shifted(40) == 158);

// The palette ids flagged as a palette set's, as runs of consecutive ids.
struct SetRuns {
    uint8_t first[max_palette_id];
    uint8_t last[max_palette_id];
    uint32_t count;
};

// Flags on 5, 6, 7, 8 and 12 give the runs 5..8 and 12..12. Neighbouring sets merge into one run,
// which shortens the test made for each block of pixels. Id 0 stands for no owner and is not
// looked at.
SetRuns set_runs(const uint8_t *flags) {
    SetRuns runs{};
    for (uint32_t id = 1; id <= max_palette_id; ++id) {
        if (!flags[id]) continue;
        if (runs.count && runs.last[runs.count - 1] == id - 1) {
            runs.last[runs.count - 1] = uint8_t(id);
        } else {
            runs.first[runs.count] = uint8_t(id);
            runs.last[runs.count++] = uint8_t(id);
        }
    }
    return runs;
}

// One pixel with a palette set: see wgpaw_paint.
inline void paint_set_pixel(uint8_t s, uint8_t &live, uint8_t &owner, uint8_t &index,
                            uint8_t &underlay, uint8_t set, const uint8_t *flags, PaintCount &n) {
    if (s == 0) return;
    const uint8_t o = owner;
    uint8_t under = live;
    // Still an earlier bridge paint: what lay under that paint counts.
    if (o != 0 && o <= max_palette_id && flags[o] && index == under) under = underlay;
    underlay = under;
    uint8_t v = tokens[s];
    uint8_t id = uint8_t(set + parts[s]);
    // The painted index must differ from the one underneath. The shifted position holds the same
    // colour two palettes further on, so the look does not change.
    if (v == under) {
        v = shifted[v];
        id = uint8_t(id + 2);
    }
    n.lost += o != 0;
    index = v;
    live = v;
    owner = id;
    ++n.painted;
}

#if defined(__SSE2__)
inline __m128i splat(int v) { return _mm_set1_epi8(char(v)); }
// Unsigned byte comparison: a <= b.
inline __m128i at_most(__m128i a, __m128i b) { return _mm_cmpeq_epi8(_mm_min_epu8(a, b), a); }
inline int bits_of(__m128i mask) { return __builtin_popcount(uint32_t(_mm_movemask_epi8(mask))); }

// The same rules, 16 pixels at a time; returns the first column left for the scalar loop.
int32_t paint_set_blocks(const uint8_t *source, uint8_t *live, uint8_t *owner, uint8_t *indices,
                         uint8_t *underlay, int32_t width, uint8_t set, const SetRuns &runs,
                         PaintCount &n) {
    const __m128i zero = _mm_setzero_si128();
    int32_t j = 0;
    for (; j + 16 <= width; j += 16) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i *>(source + j));
        // Inverts the comparison with zero: 0xFF where the source has a pixel, 0 where it is
        // transparent.
        const __m128i painted = _mm_andnot_si128(_mm_cmpeq_epi8(s, zero), _mm_set1_epi8(-1));
        if (_mm_movemask_epi8(painted) == 0) continue;
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(live + j));
        const __m128i o = _mm_loadu_si128(reinterpret_cast<const __m128i *>(owner + j));
        const __m128i ix = _mm_loadu_si128(reinterpret_cast<const __m128i *>(indices + j));
        const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i *>(underlay + j));
        __m128i flagged = zero;
        // One unsigned comparison tests both ends of a run, as ids below its start wrap round to
        // large values. For the run 20..23, id 21 gives 1, within 3, while 19 gives 255 and owner
        // 0 gives 236.
        for (uint32_t k = 0; k < runs.count; ++k)
            flagged = _mm_or_si128(flagged, at_most(_mm_sub_epi8(o, splat(runs.first[k])),
                                                    splat(runs.last[k] - runs.first[k])));
        const __m128i earlier = _mm_and_si128(flagged, _mm_cmpeq_epi8(ix, c));
        const __m128i under = _mm_or_si128(_mm_and_si128(earlier, u), _mm_andnot_si128(earlier, c));
        // Positions: +10 below 10, -226 (+30) above 245; the reserved ones use b + 1.
        const __m128i low = at_most(s, splat(9));
        const __m128i high = _mm_cmpeq_epi8(_mm_max_epu8(s, splat(246)), s);
        // Bytes wrap at 256, so adding 30 subtracts 226: 250 becomes 24. A source of 0 also counts
        // as low here, but the blend below discards its result.
        __m128i v = _mm_add_epi8(s, _mm_or_si128(_mm_and_si128(low, splat(10)),
                                                 _mm_and_si128(high, splat(30))));
        __m128i id = _mm_add_epi8(splat(set), _mm_and_si128(_mm_or_si128(low, high), splat(1)));
        // The index underneath: +118 up to 127, else -118 (+138); the id two above.
        const __m128i same = _mm_cmpeq_epi8(v, under);
        const __m128i up = at_most(v, splat(127));
        // Adding 138 likewise subtracts 118, so 200 becomes 82 and 40 becomes 158.
        const __m128i shift = _mm_or_si128(_mm_and_si128(up, splat(118)), _mm_andnot_si128(up, splat(138)));
        v = _mm_add_epi8(v, _mm_and_si128(same, shift));
        id = _mm_add_epi8(id, _mm_and_si128(same, splat(2)));
        auto blend = [&](__m128i fresh, __m128i old) {
            return _mm_or_si128(_mm_and_si128(painted, fresh), _mm_andnot_si128(painted, old));
        };
        // The old values were loaded before these stores, so their order does not matter.
        // Transparent pixels get back the bytes that were read.
        _mm_storeu_si128(reinterpret_cast<__m128i *>(underlay + j), blend(under, u));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(indices + j), blend(v, ix));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(live + j), blend(v, c));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(owner + j), blend(id, o));
        n.painted += bits_of(painted);
        n.lost += bits_of(_mm_andnot_si128(_mm_cmpeq_epi8(o, zero), painted));
    }
    return j;
}
#endif

void paint_set_row(const uint8_t *source, uint8_t *live, uint8_t *owner, uint8_t *indices,
                   uint8_t *underlay, int32_t width, uint8_t set, const uint8_t *flags,
                   const SetRuns &runs, PaintCount &n) {
    int32_t j = 0;
#if defined(__SSE2__)
    j = paint_set_blocks(source, live, owner, indices, underlay, width, set, runs, n);
#else
    (void)runs;
#endif
    // Finishes the columns that do not fill a block: at width 37 the blocks take 0..31 and this
    // loop 32..36. Without SSE2 it paints the whole row, so both versions must follow the same
    // rules.
    for (; j < width; ++j)
        paint_set_pixel(source[j], live[j], owner[j], indices[j], underlay[j], set, flags, n);
}

void paint_remap_row(const uint8_t *source, uint8_t *live, uint8_t *owner, uint8_t *indices,
                     int32_t width, const uint8_t *remap, PaintCount &n) {
    for (int32_t j = 0; j < width; ++j) {
        const uint8_t s = source[j];
        if (s == 0) continue;
        const uint8_t v = remap[s];
        n.lost += owner[j] != 0;
        indices[j] = v;
        live[j] = v;
        // The pixel gives up its owner, so a later paint with a set takes the live index as what
        // lies underneath and ignores the old underlay entry.
        owner[j] = 0;
        ++n.painted;
    }
}

}  // namespace

// Right and bottom are exclusive. The edges are checked before the differences are used, so width
// and height are at least 1 below. The index map address is required even when a palette is given.
int wgpaw_request_valid(const PaintRequest *r) {
    if (r == nullptr || r->record_size != paint_request_size) return 0;
    if (r->left < 0 || r->top < 0) return 0;
    if (r->right <= r->left || r->right > max_paint_edge) return 0;
    if (r->bottom <= r->top || r->bottom > max_paint_edge) return 0;
    const int64_t width = int64_t(r->right) - r->left;
    const int64_t height = int64_t(r->bottom) - r->top;
    if (r->source_x < 0 || r->source_x + width > source_pitch) return 0;
    // The source is stored bottom row first and source_row names the area's top row, so the area
    // reaches height - 1 rows down from it. Row 100 with height 20 uses rows 81 to 100.
    if (r->source_row > source_pitch - 1 || r->source_row < height - 1) return 0;
    return r->pixels != 0 && r->remap != 0;
}

int wgpaw_source_range(const PaintRequest *r, uint32_t *first, uint32_t *length) {
    if (!wgpaw_request_valid(r) || first == nullptr || length == nullptr) return 0;
    const int64_t width = int64_t(r->right) - r->left;
    const int64_t height = int64_t(r->bottom) - r->top;
    const int64_t start =
        int64_t(r->pixels) + (int64_t(r->source_row) - (height - 1)) * source_pitch + r->source_x;
    // The last row counts just its width, not a full pitch, so bytes beyond the area need not be
    // readable.
    const int64_t span = (height - 1) * source_pitch + width;
    // The range may end exactly at 4 GiB, where its last byte still has a 32-bit address.
    if (start + span > (int64_t(1) << 32)) return 0;
    *first = uint32_t(start);
    *length = uint32_t(span);
    return 1;
}

int wgpaw_read_request(const CodeSource &memory, uint32_t address, PaintRequest *out) {
    if (memory.read == nullptr || out == nullptr || address == 0) return 0;
    PaintRequest r{};
    // The size field is read alone first, so a shorter record is refused without reading past its
    // end. The full read below fetches it again, and the validation checks that second copy.
    if (!memory.read(memory.context, address, &r.record_size, sizeof r.record_size) ||
        r.record_size != paint_request_size)
        return 0;
    if (!memory.read(memory.context, address, &r, sizeof r) || !wgpaw_request_valid(&r)) return 0;
    *out = r;
    return 1;
}

int wgpaw_read_tables(const CodeSource &memory, const PaintRequest *request, uint32_t *colours,
                      uint8_t *remap) {
    if (memory.read == nullptr || request == nullptr) return 0;
    // A palette takes precedence over the index map, and the table not chosen is left unwritten.
    if (request->palette != 0)
        return colours != nullptr &&
               memory.read(memory.context, request->palette, colours, 256 * sizeof *colours);
    return remap != nullptr && request->remap != 0 &&
           memory.read(memory.context, request->remap, remap, 256);
}

int wgpaw_set_matches(const palette_t *table, uint32_t table_slots, uint32_t b,
                      const uint32_t *colours) {
    if (table == nullptr || colours == nullptr || b == 0 || b + set_palettes > table_slots)
        return 0;
    // Comparing the first two palettes is enough, because wgpaw_fill_set puts the same colours at
    // the shifted positions of the other two. The top byte of a caller's colour is ignored, as it
    // is when filling.
    for (uint32_t i = 1; i < 256; ++i)
        if (table[b + parts[i]][tokens[i]] != (colours[i] & 0xFFFFFF)) return 0;
    return 1;
}

void wgpaw_fill_set(palette_t *set, const palette_t *stock, const uint32_t *colours) {
    if (set == nullptr || stock == nullptr || colours == nullptr) return;
    // Positions that receive no colour keep the stock one. Colour 3 goes to position 13 of palette
    // 1 and 131 of palette 3; colour 200 goes to 200 of palette 0 and 82 of palette 2.
    for (uint32_t k = 0; k < set_palettes; ++k) set[k] = *stock;
    for (uint32_t i = 1; i < 256; ++i) {
        const uint8_t p = tokens[i];
        const uint32_t c = colours[i] & 0xFFFFFF;
        set[parts[i]][p] = c;
        set[2 + parts[i]][shifted[p]] = c;
    }
}

int wgpaw_paint(const PaintArea &a, PaintCount *count) {
    if (count == nullptr) return 0;
    *count = PaintCount{0, 0, 0};
    if (a.source == nullptr || a.live == nullptr || a.owner == nullptr || a.indices == nullptr ||
        a.width <= 0 || a.height <= 0 || a.plane_width < a.width)
        return 0;
    if (a.set != 0 ? a.underlay == nullptr || a.set_flags == nullptr : a.remap == nullptr)
        return 0;
    // Counting in a local leaves the caller's counts at zero until the last row is done.
    PaintCount n{0, 0, 0};
    const SetRuns runs = a.set != 0 ? set_runs(a.set_flags) : SetRuns{};
    for (int32_t i = 0; i < a.height; ++i) {
        const uint8_t *source = a.source + size_t(i) * size_t(a.width);
        // The step is signed: a bitmap stored bottom-up is walked with a negative one, while
        // source and planes run top-down.
        uint8_t *live = a.live + ptrdiff_t(i) * a.live_step;
        const size_t at = size_t(i) * size_t(a.plane_width);
        if (a.set != 0)
            paint_set_row(source, live, a.owner + at, a.indices + at, a.underlay + at, a.width,
                          a.set, a.set_flags, runs, n);
        else
            paint_remap_row(source, live, a.owner + at, a.indices + at, a.width, a.remap, n);
    }
    // With a set, each painted pixel ends up owned. One that had an owner before is in lost as
    // well, so gained minus lost is the net change.
    if (a.set != 0) n.gained = n.painted;
    *count = n;
    return 1;
}
