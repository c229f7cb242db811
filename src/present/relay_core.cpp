/*
 * Clips copies between drawports, moves pixel ownership along with them and converts palettes,
 * working only on the buffers and numbers passed in. A clip function first turns the game's
 * rectangles into a Transfer; the row functions then compare palette indices over that area and
 * keep, clear or hand over owner bytes. An owner byte of 0 means unowned, and a refresh keeps an
 * owner only where the live pixel still equals the recorded index. For a relay, the stage planes
 * are refreshed before the game's copy and claimed after it, because the claim compares the
 * destination with those planes.
 */
#include "present/relay_core.h"

#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "render/visible_core.h"

namespace {

constexpr uint8_t key = uint8_t(key_index);

bool side_ok(int64_t v) { return v >= 1 && v <= max_port_side; }

// One axis of the two-sided background clip: positions and extent, 64-bit.
bool clip_axis(int64_t &s, int64_t &d, int64_t &extent, int64_t source_size,
               int64_t destination_size) {
    // Both starts move by the same amount, so source and destination pixels stay paired. With s =
    // -3, d = 5 and extent 10 this gives s = 0, d = 8 and extent 7.
    if (s < 0) {
        d -= s;
        extent += s;
        s = 0;
    }
    // This step can only raise s, so the source start settled above stays at 0 or more.
    if (d < 0) {
        s -= d;
        extent += d;
        d = 0;
    }
    // A start beyond its side makes the room negative, which pulls the extent below 1 and fails
    // the axis.
    int64_t room = source_size - s;
    if (destination_size - d < room) room = destination_size - d;
    if (room < extent) extent = room;
    return extent > 0;
}

}  // namespace

// All or nothing, unlike the background clip: the destination rectangle must lie wholly inside its
// drawport and come through the source clip uncut. `out` is written only on success.
int wg17_relay_transfer(const GameRect *source, const GameRect *destination, int32_t sox,
                        int32_t soy, int32_t dox, int32_t doy, int32_t sw, int32_t sh,
                        int32_t dw, int32_t dh, Transfer *out) {
    if (!source || !destination || !out || !side_ok(dw) || !side_ok(dh)) return 0;
    // Summed in 64 bits, so a 32-bit edge plus an origin cannot wrap around and pass the bounds
    // check.
    const int64_t left = int64_t(destination->left) + dox;
    const int64_t top = int64_t(destination->top) + doy;
    const int64_t right = int64_t(destination->right) + dox;
    const int64_t bottom = int64_t(destination->bottom) + doy;
    if (left < 0 || top < 0 || right > dw || bottom > dh || left >= right || top >= bottom)
        return 0;
    // Within 0..8192 now, so the shifted rectangle fits the game's 32-bit form.
    const GameRect shifted = {int32_t(left), int32_t(top), int32_t(right), int32_t(bottom)};
    Transfer t;
    if (!wg17_clip_transfer(source, &shifted, sox, soy, sw, sh, &t)) return 0;
    // A transfer that came back smaller or shifted means that part of the destination has no
    // source pixel, so the relay is refused rather than narrowed.
    if (t.width != right - left || t.height != bottom - top || t.dst_x != left || t.dst_y != top)
        return 0;
    *out = t;
    return 1;
}

// The form for a packed top-down destination: its row step equals its width, and no relay indices
// are recorded.
int32_t wg17_relay_claim(const uint8_t *indices, const uint8_t *owner, int32_t sw, int32_t sh,
                         const uint8_t *destination, uint8_t *relay_owner, int32_t dw,
                         int32_t dh, const Transfer *transfer) {
    return relay_claim_rows(indices, owner, sw, sh, destination, dw, nullptr, relay_owner, dw, dh,
                            transfer);
}

// Returns the number of owned pixels carried. 0 can mean bad arguments, a differing row, or a
// verified copy that held no owned pixel.
int32_t relay_claim_rows(const uint8_t *indices, const uint8_t *owner, int32_t sw, int32_t sh,
                         const uint8_t *rows, int32_t step, uint8_t *relay_indices,
                         uint8_t *relay_owner, int32_t dw, int32_t dh, const Transfer *transfer) {
    if (!indices || !owner || !rows || !relay_owner || !transfer) return 0;
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return 0;
    const Transfer t = *transfer;
    if (t.width <= 0 || t.height <= 0) return 0;
    if (t.src_x < 0 || t.src_y < 0 || t.dst_x < 0 || t.dst_y < 0) return 0;
    if (int64_t(t.src_x) + t.width > sw || int64_t(t.src_y) + t.height > sh) return 0;
    if (int64_t(t.dst_x) + t.width > dw || int64_t(t.dst_y) + t.height > dh) return 0;
    for (int32_t i = 0; i < t.height; ++i) {
        const uint8_t *s = indices + (size_t(t.src_y) + i) * size_t(sw) + t.src_x;
        // `step` is signed: for a bottom-up bitmap `rows` points at the top row and a negative
        // step walks back through memory. With step -640, row 2 starts 1280 bytes before `rows`.
        const uint8_t *d = rows + ptrdiff_t(t.dst_y + i) * step + t.dst_x;
        // Every row is checked before the first write, so a single differing byte leaves the relay
        // planes untouched.
        if (std::memcmp(s, d, size_t(t.width)) != 0) return 0;
    }
    int32_t carried = 0;
    for (int32_t i = 0; i < t.height; ++i) {
        const size_t s = (size_t(t.src_y) + i) * size_t(sw) + t.src_x;
        const size_t d = (size_t(t.dst_y) + i) * size_t(dw) + t.dst_x;
        uint8_t *r = relay_owner + d;
        const uint8_t *ind = indices + s, *own = owner + s;
        // The destination holds the source indices, as verified: they are its record.
        if (relay_indices) std::memcpy(relay_indices + d, ind, size_t(t.width));
        // Shared by both loops: the vector loop takes whole groups of 16 and the scalar loop the
        // rest, so a width of 37 splits into 32 and 5.
        int32_t j = 0;
#if defined(__SSE2__)
        const __m128i keyed = _mm_set1_epi8(char(key)), zero = _mm_setzero_si128();
        for (; j + 16 <= t.width; j += 16) {
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(ind + j));
            const __m128i o = _mm_andnot_si128(
                _mm_cmpeq_epi8(c, keyed), _mm_loadu_si128(reinterpret_cast<const __m128i *>(own + j)));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(r + j), o);
            // The mask has one bit for each zero owner, so 16 minus its bit count is the number of
            // owned pixels.
            carried += 16 - __builtin_popcount(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(o, zero))));
        }
#endif
        for (; j < t.width; ++j) {
            // Key pixels take no owner, and the 0 written here also replaces whatever owner the
            // relay plane held.
            const uint8_t o = ind[j] == key ? 0 : own[j];
            r[j] = o;
            carried += o != 0;
        }
    }
    return carried;
}

int wg23_background_transfer(const GameRect *source, const GameRect *destination, int32_t sox,
                             int32_t soy, int32_t dox, int32_t doy, int32_t sw, int32_t sh,
                             int32_t dw, int32_t dh, Transfer *out) {
    if (!source || !destination || !out) return 0;
    if (!side_ok(sw) || !side_ok(sh) || !side_ok(dw) || !side_ok(dh)) return 0;
    int64_t w = int64_t(source->right) - source->left;
    int64_t h = int64_t(source->bottom) - source->top;
    if (w <= 0 || h <= 0) return 0;
    // The copy does not scale, so rectangles of unequal size are refused.
    if (int64_t(destination->right) - destination->left != w ||
        int64_t(destination->bottom) - destination->top != h)
        return 0;
    int64_t sx = int64_t(sox) + source->left, sy = int64_t(soy) + source->top;
    int64_t dx = int64_t(dox) + destination->left, dy = int64_t(doy) + destination->top;
    if (!clip_axis(sx, dx, w, sw, dw) || !clip_axis(sy, dy, h, sh, dh)) return 0;
    *out = Transfer{int32_t(sx), int32_t(sy), int32_t(dx), int32_t(dy), int32_t(w), int32_t(h)};
    return 1;
}

// Returns -1 when the rows differ, leaving both planes alone; otherwise the number of owners
// removed, which the caller subtracts from its claimed count.
int32_t wg23_background_clear_row(uint8_t *owner, uint8_t *indices, const uint8_t *source,
                                  const uint8_t *destination, int32_t length) {
    if (length <= 0) return 0;
    if (std::memcmp(source, destination, size_t(length)) != 0) return -1;
    int32_t cleared = 0;
    for (int32_t i = 0; i < length; ++i) cleared += owner[i] != 0;
    std::memset(owner, 0, size_t(length));
    std::memcpy(indices, destination, size_t(length));
    return cleared;
}

int32_t wg23_background_carry_row(uint8_t *owner, const uint8_t *indices,
                                  const uint8_t *recorded_indices,
                                  const uint8_t *recorded_owner, int32_t length) {
    int32_t given = 0;
    for (int32_t j = 0; j < length; ++j) {
        const uint8_t o = recorded_owner[j];
        // The pixel must still show the recorded index; otherwise something else was drawn there
        // and the old owner no longer applies.
        if (o == 0 || indices[j] != recorded_indices[j] || indices[j] == key) continue;
        // Counts only pixels that had no owner, so replacing one owner with another does not raise
        // the claimed total twice.
        given += owner[j] == 0;
        owner[j] = o;
    }
    return given;
}

// `last` is inclusive, and an empty range gives 0. The scan stops at the first owned pixel.
int owned_in_rows(const uint8_t *owner, int32_t plane_width, int32_t first, int32_t last,
                  int32_t x, int32_t width) {
    for (int32_t r = first; r <= last; ++r) {
        const uint8_t *row = owner + size_t(r) * size_t(plane_width) + x;
        int32_t j = 0;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        for (; j + 16 <= width; j += 16) {
            const __m128i o = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + j));
            // A mask of 0xFFFF means that all 16 owners are zero.
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(o, zero)) != 0xFFFF) return 1;
        }
#endif
        for (; j < width; ++j)
            if (row[j] != 0) return 1;
    }
    return 0;
}

// Only `width` bytes from `column` enter the hash, so changes elsewhere in a row do not alter it.
// No rows gives the offset basis.
uint32_t rows_digest(const uint8_t *block, int32_t pitch, int32_t rows, int32_t column,
                     int32_t width) {
    uint32_t h = fnv_offset_basis;
    for (int32_t r = 0; r < rows; ++r) {
        const uint8_t *row = block + size_t(r) * size_t(pitch) + column;
        for (int32_t j = 0; j < width; ++j) h = (h ^ row[j]) * fnv_prime;
    }
    return h;
}

void refresh_transfer(uint8_t *indices, uint8_t *owner, int32_t plane_width,
                      const uint8_t *block, int32_t pitch, const Transfer *transfer) {
    const Transfer t = *transfer;
    for (int32_t i = 0; i < t.height; ++i) {
        // `block` starts at the transfer's last row, as a bottom-up bitmap stores it, while the
        // planes run top-down. With height 3, row 0 is read from block row 2.
        const uint8_t *live = block + size_t(t.height - 1 - i) * size_t(pitch) + t.src_x;
        const size_t at = (size_t(t.src_y) + i) * size_t(plane_width) + t.src_x;
        refresh_plane(indices + at, owner + at, live, uint32_t(t.width));
    }
}

void refresh_plane(uint8_t *indices, uint8_t *owner, const uint8_t *fresh, uint32_t count) {
    uint32_t i = 0;
#if defined(__SSE2__)
    // 16 pixels at a time: owners survive where the fresh byte equals the recorded one.
    for (; i + 16 <= count; i += 16) {
        const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i *>(fresh + i));
        const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i *>(indices + i));
        const __m128i o = _mm_loadu_si128(reinterpret_cast<const __m128i *>(owner + i));
        // The comparison mask is 0xFF where the bytes agree and 0 elsewhere, so the AND keeps or
        // clears each owner.
        _mm_storeu_si128(reinterpret_cast<__m128i *>(owner + i), _mm_and_si128(o, _mm_cmpeq_epi8(f, r)));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(indices + i), f);
    }
#endif
    for (; i < count; ++i) {
        const uint8_t b = fresh[i];
        // Must come before the index is overwritten, or every pixel would compare equal and stale
        // owners would survive.
        owner[i] = b != indices[i] ? 0 : owner[i];
        indices[i] = b;
    }
}

// Packs each entry as 0x00RRGGBB and drops its fourth byte: the bytes 0x10, 0x20, 0x30, 0x00
// become 0x302010.
void palette_from_bgrx(palette_t *out, const uint8_t *entries) {
    for (uint32_t i = 0; i < 256; ++i) {
        const uint8_t *e = entries + 4 * i;
        (*out)[i] = uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0];
    }
}

// Hashes 768 packed bytes in blue, green, red order, so the top byte of a colour has no effect on
// the result.
uint32_t palette_recognition(const palette_t *palette) {
    uint8_t bgr[3 * 256];
    for (uint32_t i = 0; i < 256; ++i) {
        const uint32_t c = (*palette)[i];
        bgr[3 * i] = uint8_t(c);
        bgr[3 * i + 1] = uint8_t(c >> 8);
        bgr[3 * i + 2] = uint8_t(c >> 16);
    }
    return wgdigest::recognition_digest(bgr, sizeof bgr);
}

// Scales each channel in 256ths, with 128 added to round to nearest. Red and green drop slightly
// further than blue: 0xFFFFFF becomes 116, 117, 129, or 0x747581. No channel can exceed its byte,
// and the top byte ends up 0.
void night_palette(palette_t *out, const palette_t *day) {
    for (uint32_t i = 0; i < 256; ++i) {
        const uint32_t c = (*day)[i];
        const uint32_t r = ((c >> 16 & 0xFF) * 116 + 128) >> 8;
        const uint32_t g = ((c >> 8 & 0xFF) * 117 + 128) >> 8;
        const uint32_t b = ((c & 0xFF) * 130 + 128) >> 8;
        (*out)[i] = r << 16 | g << 8 | b;
    }
}
