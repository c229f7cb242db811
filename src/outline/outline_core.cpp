#include "outline/outline_core.h"

#include <cstddef>

#include "palettes/independent_palette.h"
#include "render/native_frame_core.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The rows of the filter's planes at one row of the rectangle.
struct FilterRow {
    uint8_t *owner;
    const uint8_t *indices, *before, *cloth, *cloth_value, *marks, *values;
};

#if defined(__SSE2__)
// 1 when no pixel of the 16 at `j` can take another owner: none is a transparent-source
// pixel with an owner that changed, and none is a drawn pixel showing its drawn index (not
// the key) that a garment mark drew or that the draw left unchanged.
inline bool block_kept(const FilterRow &r, int32_t j) {
    auto load = [j](const uint8_t *p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + j));
    };
    const __m128i zero = _mm_setzero_si128();
    const __m128i t = load(r.marks), o = load(r.owner), v = load(r.indices);
    const __m128i unchanged = _mm_cmpeq_epi8(v, load(r.before));
    const __m128i owned = _mm_xor_si128(_mm_cmpeq_epi8(o, zero), _mm_set1_epi8(-1));
    const __m128i lost = _mm_andnot_si128(
        unchanged, _mm_and_si128(_mm_cmpeq_epi8(t, _mm_set1_epi8(outline_transparent)), owned));
    __m128i shown = _mm_and_si128(_mm_cmpeq_epi8(t, _mm_set1_epi8(outline_drawn)),
                                  _mm_cmpeq_epi8(load(r.values), v));
    shown = _mm_andnot_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(char(key_index))), shown);
    __m128i why = unchanged;
    if (r.cloth != nullptr)
        why = _mm_or_si128(why, _mm_andnot_si128(_mm_cmpeq_epi8(load(r.cloth), zero),
                                                 _mm_cmpeq_epi8(load(r.cloth_value), v)));
    return _mm_movemask_epi8(_mm_or_si128(lost, _mm_and_si128(shown, why))) == 0;
}

// 1 when every pixel of the 16 at `j` keeps its owner under the rules of `corrected`: a
// garment pixel that already holds its garment's owner, say, or a pixel the baby already
// owns.
inline bool block_same(const FilterRow &r, int32_t j, uint8_t scope_id) {
    auto load = [j](const uint8_t *p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + j));
    };
    const __m128i zero = _mm_setzero_si128(), all = _mm_set1_epi8(-1);
    const __m128i t = load(r.marks), o = load(r.owner), v = load(r.indices);
    const __m128i changed = _mm_xor_si128(_mm_cmpeq_epi8(v, load(r.before)), all);
    const __m128i scope = _mm_set1_epi8(char(scope_id));
    // Transparent-source pixels: 0 when changed, else o.
    const __m128i clear = _mm_cmpeq_epi8(t, _mm_set1_epi8(outline_transparent));
    const __m128i n_clear = _mm_andnot_si128(changed, o);
    // Drawn pixels showing their drawn index (not the key): the garment's owner where a mark
    // drew it, o when changed otherwise (the capture gave it), else the baby's id.
    const __m128i shown = _mm_andnot_si128(
        _mm_cmpeq_epi8(v, _mm_set1_epi8(char(key_index))),
        _mm_and_si128(_mm_cmpeq_epi8(t, _mm_set1_epi8(outline_drawn)), _mm_cmpeq_epi8(load(r.values), v)));
    __m128i n_shown = _mm_or_si128(_mm_and_si128(changed, o), _mm_andnot_si128(changed, scope));
    if (r.cloth != nullptr) {
        const __m128i m = load(r.cloth);
        const __m128i garment = _mm_andnot_si128(_mm_cmpeq_epi8(m, zero),
                                                 _mm_cmpeq_epi8(load(r.cloth_value), v));
        n_shown = _mm_or_si128(_mm_and_si128(garment, _mm_sub_epi8(m, _mm_set1_epi8(1))),
                               _mm_andnot_si128(garment, n_shown));
    }
    const __m128i n = _mm_or_si128(
        _mm_and_si128(clear, n_clear),
        _mm_or_si128(_mm_and_si128(shown, n_shown), _mm_andnot_si128(_mm_or_si128(clear, shown), o)));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(n, o)) == 0xFFFF;
}
#endif

// The owner a pixel of the rectangle takes, from its mark t, its owner o, the index v it
// shows and the index it held before the draw. What the composite drew shows the baby (or
// the garment that drew it), whoever owned the pixel before; what it left alone and nothing
// else changed keeps its owner, another baby's of the same palette too.
uint8_t corrected(uint8_t t, uint8_t value, uint8_t o, uint8_t v, uint8_t was, uint8_t m,
                  uint8_t cv, uint8_t scope_id) {
    if (t == outline_transparent) return v != was ? 0 : o;   // changed: not by the composite
    if (t != outline_drawn || value != v || v == key_index) return o;
    if (m != 0 && cv == v) return uint8_t(m - 1);   // a garment drew this index
    return v != was ? o : scope_id;                  // changed: the capture gave it
}

}  // namespace

void wg24_outline_record(uint8_t *marks, uint8_t *values, const uint8_t *source,
                         const uint8_t *destination, int32_t count, int second_pass) {
    int32_t i = 0;
#if defined(__SSE2__)
    // The same rules, 16 pixels at a time.
    const __m128i one = _mm_set1_epi8(outline_transparent), two = _mm_set1_epi8(outline_drawn);
    const __m128i three = _mm_set1_epi8(outline_other), key = _mm_set1_epi8(char(key_index));
    const __m128i none = _mm_setzero_si128();
    for (; i + 16 <= count; i += 16) {
        auto at = [i](const uint8_t *p) { return reinterpret_cast<const __m128i *>(p + i); };
        const __m128i s = _mm_loadu_si128(at(source)), d = _mm_loadu_si128(at(destination));
        const __m128i m = _mm_loadu_si128(at(marks)), v = _mm_loadu_si128(at(values));
        const __m128i clear = _mm_cmpeq_epi8(s, key);
        const __m128i drawn = _mm_andnot_si128(clear, _mm_cmpeq_epi8(s, d));
        const __m128i other = _mm_andnot_si128(_mm_or_si128(clear, drawn), _mm_set1_epi8(-1));
        const __m128i unmarked = _mm_cmpeq_epi8(m, none);
        const __m128i if_clear = _mm_or_si128(_mm_and_si128(unmarked, one), _mm_andnot_si128(unmarked, m));
        const __m128i kept = second_pass ? _mm_cmpeq_epi8(m, two) : none;
        const __m128i if_other = _mm_or_si128(_mm_and_si128(kept, two), _mm_andnot_si128(kept, three));
        const __m128i mark = _mm_or_si128(_mm_and_si128(clear, if_clear),
                                          _mm_or_si128(_mm_and_si128(drawn, two),
                                                       _mm_and_si128(other, if_other)));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(marks + i), mark);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(values + i),
                         _mm_or_si128(_mm_and_si128(drawn, d), _mm_andnot_si128(drawn, v)));
    }
#endif
    for (; i < count; ++i) {
        const uint8_t s = source[i], d = destination[i];
        if (s == key_index) {
            if (marks[i] == outline_unmarked) marks[i] = outline_transparent;
        } else if (s == d) {
            marks[i] = outline_drawn;
            values[i] = d;
        } else if (!(second_pass && marks[i] == outline_drawn)) {
            marks[i] = outline_other;
        }
    }
}

int32_t wg24_outline_filter(uint8_t *owner, const uint8_t *indices, const uint8_t *before,
                            const uint8_t *cloth_mask, const uint8_t *cloth_value, int32_t width,
                            int32_t height, const Transfer *rect, const uint8_t *marks,
                            const uint8_t *values, uint8_t scope_id, int32_t claimed,
                            RowRange *rows, ColumnSpan *spans, uint32_t *removed,
                            uint32_t *restored) {
    const Transfer &t = *rect;
    if (t.dst_x < 0 || t.dst_y < 0 || t.width <= 0 || t.height <= 0 ||
        int64_t(t.dst_x) + t.width > width || int64_t(t.dst_y) + t.height > height)
        return claimed;
    uint32_t lost = 0, given = 0;
    for (int32_t i = 0; i < t.height; ++i) {
        const int32_t y = t.dst_y + i;
        const size_t at = size_t(y) * size_t(width) + size_t(t.dst_x);
        const size_t k0 = size_t(i) * size_t(t.width);
        const FilterRow row{owner + at, indices + at, before + at,
                            cloth_mask != nullptr ? cloth_mask + at : nullptr,
                            cloth_mask != nullptr ? cloth_value + at : nullptr, marks + k0,
                            values + k0};
        for (int32_t j = 0; j < t.width; ++j) {
#if defined(__SSE2__)
            if ((j & 15) == 0 && j + 16 <= t.width &&
                (block_kept(row, j) || block_same(row, j, scope_id))) {
                j += 15;
                continue;
            }
#endif
            const size_t p = at + size_t(j);
            const uint8_t o = row.owner[j];
            const uint8_t m = row.cloth != nullptr ? row.cloth[j] : 0;
            const uint8_t n = corrected(row.marks[j], row.values[j], o, row.indices[j],
                                        row.before[j], m, m != 0 ? row.cloth_value[j] : 0,
                                        scope_id);
            if (o != 0 && n == 0) {
                ++lost;
                if (claimed > 0) --claimed;
            } else if (o == 0 && n != 0) {
                ++given;
                ++claimed;
                widen_rows(rows, y);
                if (spans != nullptr) widen_span(&spans[y], t.dst_x + j, t.dst_x + j + 1);
            }
            owner[p] = n;
        }
    }
    if (claimed == 0) *rows = RowRange{0, -1};
    *removed = lost;
    *restored = given;
    return claimed;
}
