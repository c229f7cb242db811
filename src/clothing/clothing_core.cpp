#include "clothing/clothing_core.h"

#include <algorithm>
#include <cstddef>

#include "clothing/cloth_paths.h"
#include "os/kernel_paths.h"
#include "palettes/independent_palette.h"
#include "render/native_frame_core.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

struct Interval {
    int64_t lo;
    int64_t hi;
};

// One axis of the mapping: the box side grown by the margin, clipped to both bitmaps.
inline Interval clip_axis(int64_t low, int64_t high, int64_t margin, int64_t prim_origin,
                          int64_t prim_size, int64_t stage_origin, int64_t stage_size) {
    return {std::max(low - margin, -std::min(prim_origin, stage_origin)),
            std::min(high + margin, std::min(prim_size - prim_origin, stage_size - stage_origin))};
}

// 1 when the 16 bytes at p are all zero.
inline bool block_clear(const uint8_t *p) {
#if defined(__SSE2__)
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())) == 0xFFFF;
#else
    for (int i = 0; i < 16; ++i)
        if (p[i]) return false;
    return true;
#endif
}

// Set bits of a 16-bit lane mask, without a library call.
inline int32_t bits16(uint32_t v) {
    v = v - ((v >> 1) & 0x5555u);
    v = (v & 0x3333u) + ((v >> 2) & 0x3333u);
    v = (v + (v >> 4)) & 0x0F0Fu;
    return int32_t((v + (v >> 8)) & 0x1Fu);
}

// Number of non-zero bytes in [begin, end) of a row.
int32_t count_owned(const uint8_t *row, int32_t begin, int32_t end) {
    int32_t count = 0;
    int32_t x = begin;
#if defined(__SSE2__)
    for (; end - x >= 16; x += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + x));
        const int zero = _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128()));
        count += 16 - bits16(uint32_t(zero));
    }
#endif
    for (; x < end; ++x) count += row[x] != 0;
    return count;
}

struct RowMerge {
    int32_t given_begin;   // columns given a garment palette in this row
    int32_t given_end;
    int32_t owned_before;  // owned pixels among those with a mark, before and after
    int32_t owned_after;
};

// The rule for a marked pixel whose index is not the key and is still the value marked.
inline void merge_rule(uint8_t &o, uint8_t m, uint8_t v, uint8_t was, uint8_t scope_id,
                       int32_t x, RowMerge &given, uint32_t &excluded, uint32_t &garment) {
    if (v != was) {
        if (m == 1) {
            if (o != 0) ++excluded;
            o = 0;
        } else {
            o = uint8_t(m - 1);
            ++garment;
            given.given_begin = std::min(given.given_begin, x);
            given.given_end = std::max(given.given_end, x + 1);
        }
    } else if (scope_id != 0 && o == scope_id && m == 1) {
        o = 0;
        ++excluded;
    }
}

// The merge rule for the pixels of one row whose mark is not 0.
inline void merge_pixel(uint8_t &o, uint8_t m, uint8_t v, uint8_t was, uint8_t value,
                        uint8_t scope_id, int32_t x, RowMerge &given, uint32_t &excluded,
                        uint32_t &garment) {
    given.owned_before += o != 0;
    if (v != key_index && v == value) merge_rule(o, m, v, was, scope_id, x, given, excluded, garment);
    given.owned_after += o != 0;
}

#if defined(__SSE2__)
// A row's merge counts, kept per lane (each block adds at most 1 to a lane) and summed
// when the row ends or before a lane could overflow.
struct LaneCounts {
    __m128i owned_before, owned_after, excluded, garment;
    int32_t blocks;
};

constexpr int32_t lane_count_limit = 255;

inline uint32_t lane_sum(__m128i v) {
    const __m128i s = _mm_sad_epu8(v, _mm_setzero_si128());
    return uint32_t(_mm_cvtsi128_si32(s) + _mm_cvtsi128_si32(_mm_srli_si128(s, 8)));
}

inline void flush_counts(LaneCounts &c, RowMerge &given, uint32_t &excluded, uint32_t &garment) {
    given.owned_before += int32_t(lane_sum(c.owned_before));
    given.owned_after += int32_t(lane_sum(c.owned_after));
    excluded += lane_sum(c.excluded);
    garment += lane_sum(c.garment);
    c = LaneCounts{_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128(),
                   _mm_setzero_si128(), 0};
}

// The merge rule for 16 pixels at once, counting their marked pixels owned before and after,
// the pixels excluded and those given a garment palette in `counts`; the first `done` lanes
// are left out. Bit j of the result marks pixel j given a garment palette.
inline int merge_block(uint8_t *own, const uint8_t *ind, const uint8_t *bef, const uint8_t *msk,
                       const uint8_t *val, uint8_t scope_id, int32_t done, LaneCounts &counts) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i lane = _mm_set_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    const __m128i ones = _mm_cmpgt_epi8(lane, _mm_set1_epi8(char(done - 1)));   // lanes to do
    const __m128i o = _mm_loadu_si128(reinterpret_cast<const __m128i *>(own));
    const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i *>(msk));
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(ind));
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bef));
    const __m128i k = _mm_loadu_si128(reinterpret_cast<const __m128i *>(val));
    // A marked pixel whose index is not the key and is still the value marked.
    const __m128i live = _mm_and_si128(
        ones, _mm_andnot_si128(_mm_or_si128(_mm_cmpeq_epi8(m, zero),
                                            _mm_cmpeq_epi8(v, _mm_set1_epi8(char(key_index)))),
                               _mm_cmpeq_epi8(v, k)));
    const __m128i unchanged = _mm_cmpeq_epi8(v, w);
    const __m128i stock = _mm_cmpeq_epi8(m, _mm_set1_epi8(1));
    const __m128i changed_live = _mm_andnot_si128(unchanged, live);
    const __m128i take_stock = _mm_and_si128(changed_live, stock);
    const __m128i take_custom = _mm_andnot_si128(stock, changed_live);
    __m128i return_stock = _mm_setzero_si128();
    if (scope_id != 0)
        return_stock = _mm_and_si128(_mm_and_si128(_mm_and_si128(live, unchanged), stock),
                                     _mm_cmpeq_epi8(o, _mm_set1_epi8(char(scope_id))));
    const __m128i marked = _mm_andnot_si128(_mm_cmpeq_epi8(m, zero), ones);
    const __m128i owned = _mm_andnot_si128(_mm_cmpeq_epi8(o, zero), marked);
    // A lane set to all ones counts 1 when subtracted. Stock pixels taken from the baby
    // changed and stock pixels returned did not: the two never share a lane.
    counts.owned_before = _mm_sub_epi8(counts.owned_before, owned);
    counts.excluded = _mm_sub_epi8(counts.excluded,
                                   _mm_or_si128(_mm_and_si128(take_stock, owned), return_stock));
    counts.garment = _mm_sub_epi8(counts.garment, take_custom);
    const __m128i cleared = _mm_or_si128(take_stock, return_stock);
    __m128i result = _mm_andnot_si128(cleared, o);
    result = _mm_or_si128(_mm_andnot_si128(take_custom, result),
                          _mm_and_si128(take_custom, _mm_sub_epi8(m, _mm_set1_epi8(1))));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(own), result);
    counts.owned_after = _mm_sub_epi8(counts.owned_after,
                                      _mm_andnot_si128(_mm_cmpeq_epi8(result, zero), marked));
    ++counts.blocks;
    return _mm_movemask_epi8(take_custom);
}
#endif

// One row's marked columns (width of them from the pointers on); the columns given a
// garment palette come back counted from the first of them.
RowMerge merge_row(uint8_t *owner, const uint8_t *indices, const uint8_t *before,
                   const uint8_t *mask, const uint8_t *value, int32_t width, uint8_t scope_id,
                   uint32_t &excluded, uint32_t &garment) {
    RowMerge given{width, 0, 0, 0};
    int32_t x = 0;
#if defined(__SSE2__)
    LaneCounts counts{_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128(),
                      _mm_setzero_si128(), 0};
    for (; width - x >= 16; x += 16) {
        if (block_clear(mask + x)) continue;
        if (counts.blocks == lane_count_limit) flush_counts(counts, given, excluded, garment);
        const int lanes = merge_block(owner + x, indices + x, before + x, mask + x, value + x,
                                      scope_id, 0, counts);
        if (lanes == 0) continue;
        given.given_begin = std::min(given.given_begin, x + __builtin_ctz(unsigned(lanes)));
        given.given_end = std::max(given.given_end, x + 32 - __builtin_clz(unsigned(lanes)));
    }
    if (x < width && width >= 16) {   // the last block ends with the row
        const int32_t from = width - 16;
        if (counts.blocks == lane_count_limit) flush_counts(counts, given, excluded, garment);
        const int lanes = merge_block(owner + from, indices + from, before + from, mask + from,
                                      value + from, scope_id, x - from, counts);
        if (lanes != 0) {
            given.given_begin = std::min(given.given_begin, from + __builtin_ctz(unsigned(lanes)));
            given.given_end = std::max(given.given_end, from + 32 - __builtin_clz(unsigned(lanes)));
        }
        x = width;
    }
    if (counts.blocks != 0) flush_counts(counts, given, excluded, garment);
#endif
    for (; x < width; ++x)
        if (mask[x] != 0)
            merge_pixel(owner[x], mask[x], indices[x], before[x], value[x], scope_id, x, given,
                        excluded, garment);
    return given;
}

#if defined(__SSE2__)
// The marks of 16 pixels: where `after` differs from `before` the mark becomes the kind (0
// for the key index) and the value the new index, elsewhere both stay; a body primitive
// (kind 0) only changes marked pixels. The first `done` lanes count as unchanged. Returns
// the pixels marked or taken back.
// A block's new marks and values held back: stored only after the row's last block, which
// overlaps it, has loaded the marks and values as they were (a load of bytes that a store
// just before it wrote in part waits for that store).
struct HeldMarks {
    uint8_t *mask;
    uint8_t *value;
    __m128i new_mask, new_value;
};

inline void put_marks(uint8_t *mask, uint8_t *value, __m128i new_mask, __m128i new_value,
                      HeldMarks *held) {
    if (held != nullptr) {
        *held = HeldMarks{mask, value, new_mask, new_value};
        return;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i *>(mask), new_mask);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(value), new_value);
}

template <bool body>
inline void mark_block(const uint8_t *after, const uint8_t *before, uint8_t *mask,
                       uint8_t *value, uint8_t kind, int32_t done, __m128i &marked,
                       HeldMarks *held) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(after));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i *>(before));
    __m128i same = _mm_cmpeq_epi8(x, y);
    if (done != 0) {
        const __m128i lane = _mm_set_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
        same = _mm_or_si128(same, _mm_cmplt_epi8(lane, _mm_set1_epi8(char(done))));
    }
    int unchanged = _mm_movemask_epi8(same);
    if (unchanged == 0xFFFF) return;
    const __m128i new_mask = _mm_andnot_si128(
        _mm_cmpeq_epi8(x, _mm_set1_epi8(char(key_index))), _mm_set1_epi8(char(kind)));
    if (!body && unchanged == 0) {   // all 16 drawn: nothing of the old to keep
        put_marks(mask, value, new_mask, x, held);
        marked = _mm_sub_epi8(marked, _mm_set1_epi8(-1));
        return;
    }
    const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i *>(mask));
    if (body) {
        same = _mm_or_si128(same, _mm_cmpeq_epi8(m, _mm_setzero_si128()));
        if (_mm_movemask_epi8(same) == 0xFFFF) return;
    }
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(value));
    put_marks(mask, value, _mm_or_si128(_mm_and_si128(same, m), _mm_andnot_si128(same, new_mask)),
              _mm_or_si128(_mm_and_si128(same, v), _mm_andnot_si128(same, x)), held);
    marked = _mm_sub_epi8(marked, _mm_andnot_si128(same, _mm_set1_epi8(-1)));
}
#endif

}  // namespace

int wg18_map_primitive(const GameRect *box, int32_t margin, const PortLayout *prim,
                       const PortLayout *stage, int32_t limit, PrimitiveArea *out) {
    if (box == nullptr || prim == nullptr || stage == nullptr || out == nullptr) return 0;
    if (margin < 0 || limit <= 0 || prim->width <= 0 || prim->height <= 0 ||
        stage->width <= 0 || stage->height <= 0)
        return 0;
    if (box->left >= box->right || box->top >= box->bottom) return 0;
    const Interval x = clip_axis(box->left, box->right, margin, prim->origin_x, prim->width,
                                 stage->origin_x, stage->width);
    const Interval y = clip_axis(box->top, box->bottom, margin, prim->origin_y, prim->height,
                                 stage->origin_y, stage->height);
    if (x.lo >= x.hi || y.lo >= y.hi) return 0;
    if (x.hi - x.lo > limit || y.hi - y.lo > limit) return 0;
    out->column = int32_t(prim->origin_x + x.lo);
    out->row = int32_t(prim->origin_y + y.lo);
    out->width = int32_t(x.hi - x.lo);
    out->height = int32_t(y.hi - y.lo);
    out->stage_x = int32_t(stage->origin_x + x.lo);
    out->stage_y = int32_t(stage->origin_y + y.lo);
    return 1;
}

int32_t wg18_mark_delta(const uint8_t *before, const uint8_t *after, int32_t width,
                        int32_t height, uint8_t *cloth_mask, uint8_t *cloth_value,
                        int32_t stage_width, int32_t stage_x, int32_t stage_y, uint8_t kind) {
    return mark_delta_stepped(before, after, width, width, height, cloth_mask, cloth_value,
                              stage_width, stage_x, stage_y, kind);
}

namespace {

// cloth_marks_sse2 for a body primitive (body) or a garment primitive, so that each block
// tests the kind no more; the marks of the rectangle's top-left pixel at cloth_mask and
// cloth_value.
template <bool body>
int32_t mark_rows(const uint8_t *before, const uint8_t *after, int32_t after_step,
                  int32_t width, int32_t height, uint8_t *cloth_mask, uint8_t *cloth_value,
                  int32_t stage_width, uint8_t kind) {
    int32_t count = 0;
#if defined(__SSE2__)
    // The pixels marked, counted per lane (at most 1 a block) and summed at the end and
    // before a row whose blocks could make a lane wrap; a row too wide for the lanes goes
    // pixel by pixel.
    __m128i marked = _mm_setzero_si128();
    int32_t blocks = 0;
    auto block = [&](const uint8_t *a, const uint8_t *b, uint8_t *mask, uint8_t *value,
                     int32_t done, HeldMarks *held) {
        mark_block<body>(a, b, mask, value, kind, done, marked, held);
    };
    const int32_t row_blocks = width / 16 + 1;
    const bool by_blocks = width >= 16 && row_blocks <= lane_count_limit;
#endif
    for (int32_t i = 0; i < height; ++i) {
#if defined(__SSE2__)
        if (blocks + row_blocks > lane_count_limit) {
            count += int32_t(lane_sum(marked));
            marked = _mm_setzero_si128();
            blocks = 0;
        }
        blocks += row_blocks;
#endif
        const uint8_t *b = before + size_t(i) * size_t(width);
        const uint8_t *a = after + ptrdiff_t(i) * after_step;
        const size_t at = size_t(i) * size_t(stage_width);
        uint8_t *mask = cloth_mask + at;
        uint8_t *value = cloth_value + at;
        int32_t j = 0;
#if defined(__SSE2__)
        // 16 pixels at a time; a row's last few pixels in one more block that ends with the
        // row, its lanes already done counting as unchanged.
        // The last whole block's marks are held back when the last block overlaps it: the
        // last block keeps the overlapped lanes as they were, the held store then writes them.
        const bool tail = by_blocks && width % 16 != 0 && width > 16;
        const int32_t whole = by_blocks ? width - width % 16 : 0;
        for (; whole - j > 16 || (!tail && whole - j == 16); j += 16)
            block(a + j, b + j, mask + j, value + j, 0, nullptr);
        if (tail) {
            HeldMarks held{nullptr, nullptr, _mm_setzero_si128(), _mm_setzero_si128()};
            block(a + j, b + j, mask + j, value + j, 0, &held);
            const int32_t from = width - 16;
            block(a + from, b + from, mask + from, value + from, j + 16 - from, nullptr);
            if (held.mask != nullptr) put_marks(held.mask, held.value, held.new_mask, held.new_value, nullptr);
            j = width;
        }
#endif
        for (; j < width; ++j) {
            if (a[j] == b[j] || (body && mask[j] == 0)) continue;
            mask[j] = a[j] == key_index ? 0 : kind;
            value[j] = a[j];
            ++count;
        }
    }
#if defined(__SSE2__)
    count += int32_t(lane_sum(marked));
#endif
    return count;
}

}  // namespace

void cloth_copy_rows_sse2(const ClothRows &rows) {
    const uint8_t *from = rows.from;
    uint8_t *to = rows.to;
    const int32_t n = rows.width;
    for (int32_t i = 0; i < rows.height; ++i, from += rows.from_step, to += n) {
        int32_t j = 0;
#if defined(__SSE2__)
        // 16 bytes at a time, the last 16 ending with the row.
        if (n >= 16) {
            for (; n - j >= 16; j += 16)
                _mm_storeu_si128(reinterpret_cast<__m128i *>(to + j),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + j)));
            if (j < n)
                _mm_storeu_si128(reinterpret_cast<__m128i *>(to + n - 16),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + n - 16)));
            continue;
        }
#endif
        for (; j < n; ++j) to[j] = from[j];
    }
}

int32_t cloth_marks_sse2(const ClothMarks &m) {
    if (m.kind == 0)
        return mark_rows<true>(m.before, m.after, m.after_step, m.width, m.height, m.mask,
                               m.value, m.stage_width, m.kind);
    return mark_rows<false>(m.before, m.after, m.after_step, m.width, m.height, m.mask, m.value,
                            m.stage_width, m.kind);
}

void cloth_merge_row_sse2(const ClothMergeRow &row, ClothMerged *merged) {
    uint32_t excluded = 0, garment = 0;
    const RowMerge given = merge_row(row.owner, row.indices, row.before, row.mask, row.value,
                                     row.width, row.scope_id, excluded, garment);
    *merged = ClothMerged{given.given_begin, given.given_end,
                          given.owned_after - given.owned_before, given.owned_after != 0,
                          excluded, garment};
}

int32_t mark_delta_stepped(const uint8_t *before, const uint8_t *after, int32_t after_step,
                           int32_t width, int32_t height, uint8_t *cloth_mask,
                           uint8_t *cloth_value, int32_t stage_width, int32_t stage_x,
                           int32_t stage_y, uint8_t kind) {
    const size_t at = size_t(stage_y) * size_t(stage_width) + size_t(stage_x);
    return kernel_paths.cloth_marks(ClothMarks{before, after, after_step, width, height,
                                               cloth_mask + at, cloth_value + at, stage_width,
                                               kind});
}

namespace {

// 1 when some cloth_mask byte of row i of the area is not 0.
bool row_marked(const uint8_t *cloth_mask, int32_t stage_width, const PrimitiveArea &area,
                int32_t i) {
    const uint8_t *row = cloth_mask + size_t(area.stage_y + i) * size_t(stage_width) +
                         size_t(area.stage_x);
    int32_t j = 0;
    for (; area.width - j >= 16; j += 16)
        if (!block_clear(row + j)) return true;
    if (j < area.width && area.width >= 16)   // the last block ends with the row
        return !block_clear(row + area.width - 16);
    for (; j < area.width; ++j)
        if (row[j] != 0) return true;
    return false;
}

}  // namespace

int wg18_marks_in(const uint8_t *cloth_mask, int32_t stage_width, const PrimitiveArea *area) {
    int32_t first, last;
    return wg18_marked_rows(cloth_mask, stage_width, area, &first, &last);
}

int wg18_marked_rows(const uint8_t *cloth_mask, int32_t stage_width, const PrimitiveArea *area,
                     int32_t *first, int32_t *last) {
    int32_t top = 0;
    while (top < area->height && !row_marked(cloth_mask, stage_width, *area, top)) ++top;
    if (top == area->height) return 0;
    int32_t bottom = area->height - 1;
    while (bottom > top && !row_marked(cloth_mask, stage_width, *area, bottom)) --bottom;
    *first = top;
    *last = bottom;
    return 1;
}

namespace {

// The columns of row r that can hold owned pixels.
ColumnSpan columns_of(const ColumnSpan *spans, int32_t r, int32_t width) {
    if (spans == nullptr) return ColumnSpan{0, int16_t(width)};
    return ColumnSpan{int16_t(std::max<int32_t>(spans[r].begin, 0)),
                      int16_t(std::min<int32_t>(spans[r].end, width))};
}

int32_t owned_in_row(const uint8_t *owner, int32_t width, const ColumnSpan *spans, int32_t r) {
    const ColumnSpan c = columns_of(spans, r, width);
    return c.begin < c.end ? count_owned(owner + size_t(r) * size_t(width), c.begin, c.end) : 0;
}

// The first (step 1) or last (step -1) row from `from` towards `to` holding an owned
// pixel, or `none`.
int32_t owned_row(const uint8_t *owner, int32_t width, const ColumnSpan *spans, int32_t from,
                  int32_t to, int32_t step, int32_t none) {
    for (int32_t r = from; step > 0 ? r <= to : r >= to; r += step)
        if (owned_in_row(owner, width, spans, r) != 0) return r;
    return none;
}

}  // namespace

int32_t wg23_apply_clothing_rows(uint8_t *owner, const uint8_t *indices, const uint8_t *before,
                                 const uint8_t *cloth_mask, const uint8_t *cloth_value,
                                 int32_t width, int32_t height, uint8_t scope_id, RowRange *rows,
                                 int32_t claimed, int32_t cloth_first, int32_t cloth_last,
                                 ColumnSpan marked, ColumnSpan *spans, uint32_t *excluded,
                                 uint32_t *garment) {
    uint32_t excluded_count = 0, garment_count = 0;
    const RowRange old = *rows;
    const bool range_empty = old.last < old.first;
    // Only the marked columns of the clothing rows can change: the count follows from what
    // changes there, and the range from the rows that gained owners and from its old ends.
    const int32_t first = std::max(cloth_first, 0), last = std::min(cloth_last, height - 1);
    const int32_t mark_begin = std::max<int32_t>(marked.begin, 0);
    const int32_t mark_end = std::min<int32_t>(marked.end, width);
    int32_t total = range_empty ? 0 : claimed;
    int32_t gained_first = height, gained_last = -1;   // owned rows outside the old range
    for (int32_t r = first; r <= last && mark_begin < mark_end; ++r) {
        const size_t at = size_t(r) * size_t(width);
        uint8_t *o = owner + at;
        ClothMerged given;
        kernel_paths.cloth_merge_row(
            ClothMergeRow{o + mark_begin, indices + at + mark_begin, before + at + mark_begin,
                          cloth_mask + at + mark_begin, cloth_value + at + mark_begin,
                          mark_end - mark_begin, scope_id},
            &given);
        excluded_count += given.excluded;
        garment_count += given.garment;
        if (spans != nullptr && given.given_begin < given.given_end)
            widen_span(&spans[r], given.given_begin + mark_begin, given.given_end + mark_begin);
        // Pixels without a mark keep their owners: the count changes by what the marked
        // ones gained or lost, and a row outside the range had no owner before.
        total += given.gained;
        if (given.owned_after != 0 && (range_empty || r < old.first || r > old.last)) {
            gained_first = std::min(gained_first, r);
            gained_last = r;
        }
    }
    // The old range's ends: owned still unless they lie on the clothing rows, where the first
    // owned row inwards takes their place.
    int32_t kept_first = height, kept_last = -1;
    if (!range_empty) {
        const bool first_on = old.first >= first && old.first <= last;
        const bool last_on = old.last >= first && old.last <= last;
        kept_first = first_on ? owned_row(owner, width, spans, old.first, old.last, 1, height)
                              : old.first;
        kept_last = last_on ? owned_row(owner, width, spans, old.last, old.first, -1, -1)
                            : old.last;
        if (kept_first > kept_last) kept_first = height, kept_last = -1;
    }
    *rows = RowRange{std::min(kept_first, gained_first), std::max(kept_last, gained_last)};
    if (rows->last < 0) *rows = RowRange{height, -1};
    *excluded = excluded_count;
    *garment = garment_count;
    return total;
}
