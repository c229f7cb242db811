#include "render/native_frame_core.h"

#include <cstddef>
#include <cstring>

#include "os/kernel_paths.h"
#include "palettes/independent_palette.h"
#include "render/capture_paths.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The per-pixel rule of capture_delta; also finishes the row after the vector loop.
inline int32_t capture_tail(uint8_t *owner, uint8_t *indices, const uint8_t *before,
                            const uint8_t *after, int32_t from, int32_t n, uint8_t value) {
    int32_t count = 0;
    for (int32_t i = from; i < n; ++i) {
        uint8_t o = owner[i];
        if (indices[i] != before[i]) o = 0;
        if (before[i] != after[i]) o = after[i] == key_index ? 0 : value;
        if (after[i] == key_index) o = 0;
        owner[i] = o;
        indices[i] = after[i];
        count += o != 0;
    }
    return count;
}

inline int32_t reconcile_tail(uint8_t *owner, const uint8_t *indices, const uint8_t *live,
                              int32_t from, int32_t n) {
    int32_t kept = 0;
    for (int32_t x = from; x < n; ++x) {
        if (owner[x] == 0) continue;
        const uint8_t b = live[x];
        if (b != indices[x] || b == key_index)
            owner[x] = 0;
        else
            ++kept;
    }
    return kept;
}

#if defined(__SSE2__)

// Sums the byte counters of `lanes` (each at most 255).
inline int32_t byte_sum(__m128i lanes) {
    const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
    return _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8));
}

// Non-zero lanes where capture changes something: the pixel changed since it was
// recorded, the draw changed it, or (with Key) it holds the key index, whose owner capture
// clears. Columns known to hold no owner need no key test: there is no owner to clear.
template <bool Key = true>
inline __m128i capture_stir(const uint8_t *ind, const uint8_t *bef, const uint8_t *aft,
                            __m128i key) {
    const __m128i i = _mm_loadu_si128(reinterpret_cast<const __m128i *>(ind));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bef));
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(aft));
    const __m128i moved = _mm_or_si128(_mm_xor_si128(i, b), _mm_xor_si128(b, a));
    return Key ? _mm_or_si128(moved, _mm_cmpeq_epi8(a, key)) : moved;
}

// The stir of 64 pixels, folded into one vector.
template <bool Key>
inline __m128i stir64(const uint8_t *ind, const uint8_t *bef, const uint8_t *aft, __m128i key) {
    __m128i stirred = capture_stir<Key>(ind, bef, aft, key);
    stirred = _mm_or_si128(stirred, capture_stir<Key>(ind + 16, bef + 16, aft + 16, key));
    stirred = _mm_or_si128(stirred, capture_stir<Key>(ind + 32, bef + 32, aft + 32, key));
    return _mm_or_si128(stirred, capture_stir<Key>(ind + 48, bef + 48, aft + 48, key));
}

inline int all_zero(__m128i v) {
    return _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())) == 0xFFFF;
}

inline void prefetch_row(const uint8_t *row, int32_t n) {
    for (int32_t x = 0; x < n; x += 64) _mm_prefetch(reinterpret_cast<const char *>(row + x), _MM_HINT_T0);
}

inline __m128i load(const uint8_t *p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}

// Adds 1 to each byte lane of `owned` whose owner byte `o` is not 0.
inline __m128i add_owned(__m128i owned, __m128i o) {
    return _mm_add_epi8(owned, _mm_min_epu8(o, _mm_set1_epi8(1)));
}

// Applies capture's rule to one 16-pixel block.
inline void capture_block(uint8_t *own, uint8_t *ind, const uint8_t *bef, const uint8_t *aft,
                          __m128i key, __m128i owned_value) {
    const __m128i i = _mm_loadu_si128(reinterpret_cast<const __m128i *>(ind));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bef));
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(aft));
    __m128i o = _mm_loadu_si128(reinterpret_cast<const __m128i *>(own));
    const __m128i untouched = _mm_cmpeq_epi8(b, a);
    o = _mm_and_si128(o, _mm_cmpeq_epi8(i, b));   // changed since recorded: no owner
    o = _mm_or_si128(_mm_and_si128(untouched, o), _mm_andnot_si128(untouched, owned_value));
    o = _mm_andnot_si128(_mm_cmpeq_epi8(a, key), o);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(own), o);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(ind), a);
}

// Re-verifies one 16-pixel block whose owner bytes are `o`: a pixel keeps its owner when
// its live byte equals its recorded index and is not the key. Unowned lanes of the result
// are added to the byte lanes of `unowned` (one per lane at most).
inline void reconcile_block(uint8_t *own, const uint8_t *ind, const uint8_t *row, __m128i o,
                            __m128i &unowned) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row));
    const __m128i i = _mm_loadu_si128(reinterpret_cast<const __m128i *>(ind));
    const __m128i key = _mm_set1_epi8(char(key_index));
    const __m128i intact = _mm_andnot_si128(_mm_cmpeq_epi8(b, key), _mm_cmpeq_epi8(b, i));
    const __m128i kept = _mm_and_si128(o, intact);
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(kept, o)) != 0xFFFF)
        _mm_storeu_si128(reinterpret_cast<__m128i *>(own), kept);
    unowned = _mm_sub_epi8(unowned, _mm_cmpeq_epi8(kept, zero));
}

#endif

}  // namespace

int32_t capture_delta(uint8_t *owner, uint8_t *indices, const uint8_t *before,
                      const uint8_t *after, int32_t n, uint8_t value) {
    return capture_row(owner, indices, before, after, n, value, nullptr);
}

namespace {

// The blocks of 64 pixels of a capture_row with SSE2, 16 bytes at a time; with Spanned the
// owners lie in [span->begin, span->end).
template <bool Spanned>
void capture_wide_sse2(const CaptureRow &row, CaptureProgress *progress) {
    CaptureProgress &p = *progress;
#if defined(__SSE2__)
    uint8_t *owner = row.owner, *indices = row.indices;
    const uint8_t *before = row.before, *after = row.after;
    const int32_t n = row.n;
    const int32_t begin = Spanned ? row.span->begin : 0;
    const int32_t end = Spanned ? row.span->end : n;
    // Blocks in which nothing changed and no key index was drawn are left as they are; the
    // others are rewritten with the same rule as the scalar loop. Owned pixels are counted
    // in byte lanes, summed before one could overflow.
    const __m128i key = _mm_set1_epi8(char(key_index));
    const __m128i owned_value = _mm_set1_epi8(char(row.value));
    int32_t i = p.i;
    while (n - i >= 64) {
        __m128i owned = _mm_setzero_si128();
        const int32_t wide = (n - i) / 64 < 63 ? (n - i) / 64 : 63;   // 4 per lane each
        for (int32_t k = 0; k < wide; ++k, i += 64) {
            // Outside the span every owner is 0: only a change can give one.
            const bool outside = Spanned && (i >= end || i + 64 <= begin);
            const __m128i stirred =
                outside ? stir64<false>(indices + i, before + i, after + i, key)
                        : stir64<true>(indices + i, before + i, after + i, key);
            const bool quiet = all_zero(stirred);
            if (!quiet) {
                for (int32_t b = i; b < i + 64; b += 16)
                    if (!all_zero(capture_stir(indices + b, before + b, after + b, key)))
                        capture_block(owner + b, indices + b, before + b, after + b, key,
                                      owned_value);
            } else if (outside) {
                continue;   // untouched and known to hold no owner
            }
            const __m128i o0 = load(owner + i), o1 = load(owner + i + 16);
            const __m128i o2 = load(owner + i + 32), o3 = load(owner + i + 48);
            const __m128i any = _mm_or_si128(_mm_or_si128(o0, o1), _mm_or_si128(o2, o3));
            if (all_zero(any)) continue;
            owned = add_owned(add_owned(owned, o0), o1);
            owned = add_owned(add_owned(owned, o2), o3);
            if (p.owned_begin > i) p.owned_begin = i;
            p.owned_end = i + 64;
        }
        p.count += byte_sum(owned);
    }
    p.i = i;
#else
    (void)row;
    (void)p;
#endif
}

template <bool Spanned>
int32_t capture_row_sse2_spanned(const CaptureRow &row) {
    CaptureProgress p{0, 0, row.n, 0};
    capture_wide_sse2<Spanned>(row, &p);
    return capture_rest(row, p);
}

}  // namespace

int32_t capture_rest(const CaptureRow &row, CaptureProgress p) {
    uint8_t *owner = row.owner, *indices = row.indices;
    const uint8_t *before = row.before, *after = row.after;
    const int32_t n = row.n;
    const int32_t begin = row.span != nullptr ? row.span->begin : 0;
    const int32_t end = row.span != nullptr ? row.span->end : n;
    int32_t i = p.i;
#if defined(__SSE2__)
    // The row's last blocks of 16 (at most 3 per lane).
    const __m128i key = _mm_set1_epi8(char(key_index));
    const __m128i owned_value = _mm_set1_epi8(char(row.value));
    __m128i owned = _mm_setzero_si128();
    for (; n - i >= 16; i += 16) {
        if (!all_zero(capture_stir(indices + i, before + i, after + i, key)))
            capture_block(owner + i, indices + i, before + i, after + i, key, owned_value);
        else if (i >= end || i + 16 <= begin)
            continue;
        const __m128i o = load(owner + i);
        if (all_zero(o)) continue;
        owned = add_owned(owned, o);
        if (p.owned_begin > i) p.owned_begin = i;
        p.owned_end = i + 16;
    }
    p.count += byte_sum(owned);
#endif
    if (i < n) {
        const int32_t tail = capture_tail(owner, indices, before, after, i, n, row.value);
        if (tail != 0) {
            if (p.owned_begin > i) p.owned_begin = i;
            p.owned_end = n;
            p.count += tail;
        }
    }
    if (row.span != nullptr) {
        if (p.owned_end <= p.owned_begin) p.owned_begin = p.owned_end = 0;
        row.span->begin = int16_t(p.owned_begin);
        row.span->end = int16_t(p.owned_end);
    }
    return p.count;
}

int32_t capture_row_sse2(const CaptureRow &row) {
    return row.span != nullptr ? capture_row_sse2_spanned<true>(row)
                               : capture_row_sse2_spanned<false>(row);
}

int32_t capture_row(uint8_t *owner, uint8_t *indices, const uint8_t *before,
                    const uint8_t *after, int32_t n, uint8_t value, ColumnSpan *span) {
    return kernel_paths.capture_row(CaptureRow{owner, indices, before, after, n, value, span});
}

int32_t wg17_capture_rows(uint8_t *owner, uint8_t *indices, const uint8_t *before,
                          const uint8_t *after, int32_t width, int32_t height, uint8_t value,
                          RowRange *rows) {
    return capture_rows_stepped(owner, indices, before, after, width, width, height, value,
                                rows, nullptr);
}

int32_t capture_rows_stepped(uint8_t *owner, uint8_t *indices, const uint8_t *before,
                             const uint8_t *after, int32_t after_step, int32_t width,
                             int32_t height, uint8_t value, RowRange *rows,
                             ColumnSpan *spans) {
    rows->first = height;
    rows->last = -1;
    int32_t total = 0;
    for (int32_t r = 0; r < height; ++r) {
        const size_t at = size_t(r) * size_t(width);
        const uint8_t *after_row = after + ptrdiff_t(r) * after_step;
#if defined(__SSE2__)
        // Rows that run backwards through memory are not fetched ahead by the processor:
        // ask for the row after next while this one is compared.
        if (after_step < 0 && r + 2 < height) prefetch_row(after_row + 2 * ptrdiff_t(after_step), width);
#endif
        const int32_t c = capture_row(owner + at, indices + at, before + at, after_row, width,
                                      value, spans != nullptr ? spans + r : nullptr);
        if (c != 0) {
            if (rows->last < 0) rows->first = r;
            rows->last = r;
            total += c;
        }
    }
    return total;
}


namespace {

// Re-verifies n pixels of one row; returns how many stay owned.
int32_t reconcile_row(uint8_t *own, const uint8_t *ind, const uint8_t *row, int32_t n) {
    int32_t x = 0;
    int32_t kept = 0;
#if defined(__SSE2__)
    // Unowned stretches are skipped 64 pixels at a time. Unowned pixels of the blocks
    // examined are counted in byte lanes, flushed before a lane could overflow.
    const __m128i zero = _mm_setzero_si128();
    __m128i unowned = zero;
    int32_t examined = 0;   // blocks since the last flush
    for (; x + 64 <= n; x += 64) {
        const __m128i o0 = load(own + x), o1 = load(own + x + 16);
        const __m128i o2 = load(own + x + 32), o3 = load(own + x + 48);
        const __m128i any = _mm_or_si128(_mm_or_si128(o0, o1), _mm_or_si128(o2, o3));
        if (all_zero(any)) continue;
        reconcile_block(own + x, ind + x, row + x, o0, unowned);
        reconcile_block(own + x + 16, ind + x + 16, row + x + 16, o1, unowned);
        reconcile_block(own + x + 32, ind + x + 32, row + x + 32, o2, unowned);
        reconcile_block(own + x + 48, ind + x + 48, row + x + 48, o3, unowned);
        if ((examined += 4) >= 252) {
            kept += examined * 16 - byte_sum(unowned);
            unowned = zero;
            examined = 0;
        }
    }
    for (; x + 16 <= n; x += 16, ++examined)
        reconcile_block(own + x, ind + x, row + x, load(own + x), unowned);
    kept += examined * 16 - byte_sum(unowned);   // at most 251 + 3 per lane
#endif
    return kept + reconcile_tail(own, ind, row, x, n);
}

}  // namespace

int32_t wg17_reconcile_rows(uint8_t *owner, const uint8_t *indices, const uint8_t *live,
                            int32_t width, int32_t pitch, RowRange *rows) {
    return reconcile_rows_spanned(owner, indices, live, width, pitch, rows, nullptr);
}

int32_t reconcile_rows_spanned(uint8_t *owner, const uint8_t *indices, const uint8_t *live,
                               int32_t width, int32_t pitch, RowRange *rows,
                               const ColumnSpan *spans) {
    const int32_t f = rows->first;
    const int32_t l = rows->last;
    rows->first = l + 1;
    rows->last = -1;
    int32_t total = 0;
    for (int32_t r = f; r <= l; ++r) {
        int32_t begin = 0, end = width;
        if (spans != nullptr) {
            begin = spans[r].begin > 0 ? spans[r].begin : 0;
            end = spans[r].end < width ? spans[r].end : width;
            if (end <= begin) continue;
        }
        const size_t at = size_t(r) * size_t(width) + size_t(begin);
        const int32_t kept = reconcile_row(owner + at, indices + at,
                                           live + size_t(l - r) * size_t(pitch) + size_t(begin),
                                           end - begin);
        if (kept != 0) {
            if (rows->last < 0) rows->first = r;
            rows->last = r;
            total += kept;
        }
    }
    return total;
}

ColumnSpan owned_span(const uint8_t *owner, int32_t n) {
    int32_t begin = 0;
    while (begin < n && owner[begin] == 0) ++begin;
    if (begin == n) return ColumnSpan{0, 0};
    int32_t end = n;
    while (owner[end - 1] == 0) --end;
    return ColumnSpan{int16_t(begin), int16_t(end)};
}

void widen_rows(RowRange *rows, int32_t r) {
    if (rows->last < rows->first) {
        *rows = RowRange{r, r};
        return;
    }
    if (r < rows->first) rows->first = r;
    if (r > rows->last) rows->last = r;
}

void widen_span(ColumnSpan *span, int32_t begin, int32_t end) {
    if (span->end <= span->begin) {
        *span = ColumnSpan{int16_t(begin), int16_t(end)};
        return;
    }
    if (begin < span->begin) span->begin = int16_t(begin);
    if (end > span->end) span->end = int16_t(end);
}

void pack_bottom_up(uint8_t *plane, const uint8_t *bitmap, int32_t width, int32_t height,
                    int32_t stride) {
    for (int32_t i = 0; i < height; ++i)
        std::memcpy(plane + size_t(i) * size_t(width),
                    bitmap + size_t(height - 1 - i) * size_t(stride), size_t(width));
}
