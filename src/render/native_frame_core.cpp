#include "render/native_frame_core.h"

#include <cstddef>
#include <cstring>

#include "palettes/independent_palette.h"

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

// Sums the byte counters of `zeros` (each at most 255).
inline int32_t byte_sum(__m128i zeros) {
    const __m128i sums = _mm_sad_epu8(zeros, _mm_setzero_si128());
    return _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8));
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
    int32_t i = 0;
    int32_t count = 0;
#if defined(__SSE2__)
    // 16 pixels at a time. Blocks in which nothing changed and no key index was drawn
    // are only counted; the others are rewritten with the same rule as the scalar loop.
    // Unowned pixels are counted in byte lanes, flushed before a lane could overflow.
    const __m128i zero = _mm_setzero_si128();
    const __m128i key = _mm_set1_epi8(char(key_index));
    const __m128i owned_value = _mm_set1_epi8(char(value));
    __m128i unowned = zero;
    int32_t blocks = 0;
    int32_t pending = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i ind = _mm_loadu_si128(reinterpret_cast<const __m128i *>(indices + i));
        const __m128i bef = _mm_loadu_si128(reinterpret_cast<const __m128i *>(before + i));
        const __m128i aft = _mm_loadu_si128(reinterpret_cast<const __m128i *>(after + i));
        __m128i own = _mm_loadu_si128(reinterpret_cast<const __m128i *>(owner + i));
        const __m128i recorded = _mm_cmpeq_epi8(ind, bef);   // unchanged since recorded
        const __m128i untouched = _mm_cmpeq_epi8(bef, aft);  // not changed by the draw
        const __m128i keyed = _mm_cmpeq_epi8(aft, key);
        const __m128i quiet = _mm_andnot_si128(keyed, _mm_and_si128(recorded, untouched));
        if (_mm_movemask_epi8(quiet) != 0xFFFF) {
            own = _mm_and_si128(own, recorded);
            own = _mm_or_si128(_mm_and_si128(untouched, own),
                               _mm_andnot_si128(untouched, owned_value));
            own = _mm_andnot_si128(keyed, own);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(owner + i), own);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(indices + i), aft);
        }
        unowned = _mm_sub_epi8(unowned, _mm_cmpeq_epi8(own, zero));
        ++blocks;
        if (++pending == 255) {
            count -= byte_sum(unowned);
            unowned = zero;
            pending = 0;
        }
    }
    count += blocks * 16 - byte_sum(unowned);
#endif
    return count + capture_tail(owner, indices, before, after, i, n, value);
}

int32_t wg17_capture_rows(uint8_t *owner, uint8_t *indices, const uint8_t *before,
                          const uint8_t *after, int32_t width, int32_t height, uint8_t value,
                          RowRange *rows) {
    rows->first = height;
    rows->last = -1;
    int32_t total = 0;
    for (int32_t r = 0; r < height; ++r) {
        const size_t at = size_t(r) * size_t(width);
        const int32_t c =
            capture_delta(owner + at, indices + at, before + at, after + at, width, value);
        if (c != 0) {
            if (rows->last < 0) rows->first = r;
            rows->last = r;
            total += c;
        }
    }
    return total;
}


int32_t wg17_reconcile_rows(uint8_t *owner, const uint8_t *indices, const uint8_t *live,
                            int32_t width, int32_t pitch, RowRange *rows) {
    const int32_t f = rows->first;
    const int32_t l = rows->last;
    rows->first = l + 1;
    rows->last = -1;
    int32_t total = 0;
    for (int32_t r = f; r <= l; ++r) {
        const size_t at = size_t(r) * size_t(width);
        uint8_t *own = owner + at;
        const uint8_t *ind = indices + at;
        const uint8_t *row = live + size_t(l - r) * size_t(pitch);
        int32_t x = 0;
        int32_t kept = 0;
#if defined(__SSE2__)
        // Unowned stretches are skipped 64 pixels at a time. Unowned pixels of the blocks
        // examined are counted in byte lanes, flushed before a lane could overflow.
        const __m128i zero = _mm_setzero_si128();
        __m128i unowned = zero;
        int32_t examined = 0;   // blocks since the last flush
        for (; x + 64 <= width; x += 64) {
            const __m128i *o = reinterpret_cast<const __m128i *>(own + x);
            const __m128i o0 = _mm_loadu_si128(o), o1 = _mm_loadu_si128(o + 1);
            const __m128i o2 = _mm_loadu_si128(o + 2), o3 = _mm_loadu_si128(o + 3);
            const __m128i any = _mm_or_si128(_mm_or_si128(o0, o1), _mm_or_si128(o2, o3));
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(any, zero)) == 0xFFFF) continue;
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
        for (; x + 16 <= width; x += 16, ++examined)
            reconcile_block(own + x, ind + x, row + x,
                            _mm_loadu_si128(reinterpret_cast<const __m128i *>(own + x)), unowned);
        kept += examined * 16 - byte_sum(unowned);   // at most 251 + 3 per lane
#endif
        kept += reconcile_tail(own, ind, row, x, width);
        if (kept != 0) {
            if (rows->last < 0) rows->first = r;
            rows->last = r;
            total += kept;
        }
    }
    return total;
}

void pack_bottom_up(uint8_t *plane, const uint8_t *bitmap, int32_t width, int32_t height,
                    int32_t stride) {
    for (int32_t i = 0; i < height; ++i)
        std::memcpy(plane + size_t(i) * size_t(width),
                    bitmap + size_t(height - 1 - i) * size_t(stride), size_t(width));
}
