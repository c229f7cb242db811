#include "clothing/clothing_core.h"

#include <algorithm>
#include <cstddef>

#include "palettes/independent_palette.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

struct Interval {
    int64_t lo;
    int64_t hi;
};

// One axis of the mapping: the box side grown by the margin, clipped to both bitmaps.
Interval clip_axis(int64_t low, int64_t high, int64_t margin, int64_t prim_origin,
                   int64_t prim_size, int64_t stage_origin, int64_t stage_size) {
    return {std::max(low - margin, -std::min(prim_origin, stage_origin)),
            std::min({high + margin, prim_size - prim_origin, stage_size - stage_origin})};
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

// Number of non-zero bytes in [begin, end) of a row.
int32_t count_owned(const uint8_t *row, int32_t begin, int32_t end) {
    int32_t count = 0;
    int32_t x = begin;
#if defined(__SSE2__)
    for (; end - x >= 16; x += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + x));
        const int zero = _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128()));
        count += 16 - __builtin_popcount(unsigned(zero));
    }
#endif
    for (; x < end; ++x) count += row[x] != 0;
    return count;
}

struct RowMerge {
    int32_t given_begin;   // columns given a garment palette in this row
    int32_t given_end;
};

// The merge rule for the pixels of one row whose mark is not 0.
inline void merge_pixel(uint8_t &o, uint8_t m, uint8_t v, uint8_t was, uint8_t value,
                        uint8_t scope_id, int32_t x, RowMerge &given, uint32_t &excluded,
                        uint32_t &garment) {
    if (v == key_index || v != value) return;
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

RowMerge merge_row(uint8_t *owner, const uint8_t *indices, const uint8_t *before,
                   const uint8_t *mask, const uint8_t *value, int32_t width, uint8_t scope_id,
                   uint32_t &excluded, uint32_t &garment) {
    RowMerge given{width, 0};
    int32_t x = 0;
    for (; width - x >= 16; x += 16) {
        if (block_clear(mask + x)) continue;
        for (int32_t j = x; j < x + 16; ++j)
            if (mask[j] != 0)
                merge_pixel(owner[j], mask[j], indices[j], before[j], value[j], scope_id, j,
                            given, excluded, garment);
    }
    for (; x < width; ++x)
        if (mask[x] != 0)
            merge_pixel(owner[x], mask[x], indices[x], before[x], value[x], scope_id, x, given,
                        excluded, garment);
    return given;
}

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
    int32_t count = 0;
    for (int32_t i = 0; i < height; ++i) {
        const uint8_t *b = before + size_t(i) * size_t(width);
        const uint8_t *a = after + size_t(i) * size_t(width);
        const size_t at = size_t(stage_y + i) * size_t(stage_width) + size_t(stage_x);
        uint8_t *mask = cloth_mask + at;
        uint8_t *value = cloth_value + at;
        for (int32_t j = 0; j < width; ++j) {
            if (a[j] == b[j]) continue;
            mask[j] = a[j] == key_index ? 0 : kind;
            value[j] = a[j];
            ++count;
        }
    }
    return count;
}

int32_t wg23_apply_clothing_rows(uint8_t *owner, const uint8_t *indices, const uint8_t *before,
                                 const uint8_t *cloth_mask, const uint8_t *cloth_value,
                                 int32_t width, int32_t height, uint8_t scope_id, RowRange *rows,
                                 int32_t cloth_first, int32_t cloth_last, ColumnSpan *spans,
                                 uint32_t *excluded, uint32_t *garment) {
    uint32_t excluded_count = 0, garment_count = 0;
    const bool range_empty = rows->last < rows->first;
    int32_t start = range_empty ? height : rows->first;
    int32_t end = rows->last;
    if (cloth_first <= cloth_last) {
        start = std::min(start, cloth_first);
        end = std::max(end, cloth_last);
    }
    start = std::max(start, 0);
    end = std::min(end, height - 1);
    *rows = RowRange{height, -1};

    int32_t total = 0;
    for (int32_t r = start; r <= end; ++r) {
        const size_t at = size_t(r) * size_t(width);
        uint8_t *o = owner + at;
        const RowMerge given = merge_row(o, indices + at, before + at, cloth_mask + at,
                                         cloth_value + at, width, scope_id, excluded_count,
                                         garment_count);
        int32_t begin = 0, stop = width;
        if (spans != nullptr) {
            ColumnSpan &span = spans[r];
            if (given.given_begin < given.given_end) {
                const bool was_empty = span.end <= span.begin;
                span.begin = int16_t(was_empty ? given.given_begin
                                               : std::min<int32_t>(span.begin, given.given_begin));
                span.end = int16_t(was_empty ? given.given_end
                                             : std::max<int32_t>(span.end, given.given_end));
            }
            begin = std::max<int32_t>(span.begin, 0);
            stop = std::min<int32_t>(span.end, width);
        }
        const int32_t owned = begin < stop ? count_owned(o, begin, stop) : 0;
        if (owned == 0) continue;
        total += owned;
        if (rows->first > r) rows->first = r;
        rows->last = r;
    }
    *excluded = excluded_count;
    *garment = garment_count;
    return total;
}
