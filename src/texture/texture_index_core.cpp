/*
 * Recognises an 8-bit picture by its colour table and puts its own indices back over converted
 * pixels. wgtex_dib_layout checks the header and derives the row pitch, wgtex_match_palette
 * compares the colours, and wgtex_restore_rows copies the indices through restore_row.
 * wgtex_restore_indices joins the layout check and the copy for a picture held whole in memory.
 * Nothing is kept between calls.
 */
#include "texture/texture_index_core.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Built byte by byte, so the address needs no alignment.
uint32_t le32(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint32_t le16(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }

constexpr uint8_t first_own = 10;   // indices the picture keeps: 10..245
constexpr uint8_t last_own = 245;

uint32_t restore_row(uint8_t *converted, const uint8_t *source, uint32_t width) {
    uint32_t j = 0, count = 0;
#if defined(__SSE2__)
    // 16 pixels at a time: s - 10 (wrapping) is at most 235 exactly for s in 10..245.
    const __m128i low = _mm_set1_epi8(char(first_own));
    const __m128i span = _mm_set1_epi8(char(last_own - first_own));
    for (; j + 16 <= width; j += 16) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i *>(source + j));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i *>(converted + j));
        const __m128i off = _mm_sub_epi8(s, low);
        // SSE2 has no unsigned byte comparison, so off <= span is tested as min(off, span) == off.
        // Index 245 gives 235 and passes; index 5 wraps to 251 and fails.
        const __m128i own = _mm_cmpeq_epi8(_mm_min_epu8(off, span), off);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(converted + j),
                         _mm_or_si128(_mm_and_si128(own, s), _mm_andnot_si128(own, d)));
        count += uint32_t(__builtin_popcount(uint32_t(_mm_movemask_epi8(own))));
    }
#endif
    // Takes the pixels left over, such as the last 4 of a width of 20, or the whole row without
    // SSE2.
    for (; j < width; ++j) {
        const uint8_t s = source[j];
        if (s < first_own || s > last_own) continue;
        converted[j] = s;
        ++count;
    }
    return count;
}

}  // namespace

// Reads only header fields of `dib`, while `size` is that of the whole picture, so a caller may
// pass a copy of just the head.
int wgtex_dib_layout(const uint8_t *dib, uint32_t size, int32_t *width, int32_t *height,
                     uint32_t *row, uint32_t *pixel_offset) {
    if (dib == nullptr || size < dib_pixel_offset) return 0;
    const int32_t w = int32_t(le32(dib + 4));
    const int32_t h = int32_t(le32(dib + 8));
    const uint32_t colours = le32(dib + 32);
    if (le32(dib) != dib_header_size || le16(dib + 12) != 1 || le16(dib + 14) != 8 ||
        le32(dib + 16) != 0 || (colours != 0 && colours != 256))
        return 0;
    if (w < 1 || w > max_dib_side || h < 1 || h > max_dib_side) return 0;
    // Rows are padded to a multiple of 4 bytes: width 5 gives a pitch of 8.
    const uint32_t pitch = (uint32_t(w) + 3) & ~3u;
    // Dividing instead of multiplying pitch by height cannot overflow. Extra bytes after the last
    // row are accepted.
    if ((size - dib_pixel_offset) / pitch < uint32_t(h)) return 0;
    if (width) *width = w;
    if (height) *height = h;
    if (row) *row = pitch;
    if (pixel_offset) *pixel_offset = dib_pixel_offset;
    return 1;
}

uint32_t wgtex_match_palette(const uint8_t *colour_table, const palette_t *table,
                             uint32_t count, const uint8_t *exclusion) {
    if (colour_table == nullptr || table == nullptr) return 0;
    palette_t wanted;
    for (uint32_t i = 0; i < 256; ++i) {
        const uint8_t *e = colour_table + 4 * i;
        // Table entries are stored blue, green, red, unused: bytes 10 20 30 00 in hex become
        // 0x302010. The fourth byte is ignored, as is the top byte of the palette entry.
        wanted[i] = uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0];
    }
    // Ids start at 1, which leaves 0 to mean no match. Of two equal palettes the lower id that is
    // not excluded wins.
    for (uint32_t id = 1; id <= count; ++id) {
        if (exclusion != nullptr && exclusion[id] != 0) continue;
        uint32_t i = 0;
        while (i < 256 && (table[id][i] & 0xFFFFFF) == wanted[i]) ++i;
        if (i == 256) return id;
    }
    return 0;
}

uint32_t wgtex_restore_rows(uint8_t *converted, const uint8_t *source, uint32_t row,
                            uint32_t width, uint32_t rows) {
    if (converted == nullptr || source == nullptr || width > row) return 0;
    uint32_t count = 0;
    // Both buffers share the same pitch; only `width` pixels of each row are visited, so the
    // padding stays as it was.
    for (uint32_t i = 0; i < rows; ++i)
        count += restore_row(converted + size_t(i) * row, source + size_t(i) * row, width);
    return count;
}

uint32_t wgtex_restore_indices(uint8_t *destination, uint32_t capacity, const uint8_t *dib,
                               uint32_t size) {
    int32_t width = 0, height = 0;
    uint32_t row = 0, offset = 0;
    if (destination == nullptr || !wgtex_dib_layout(dib, size, &width, &height, &row, &offset))
        return 0;
    // row is at least 4 after a successful layout check, so the division is defined.
    if (capacity / row < uint32_t(height)) return 0;
    return wgtex_restore_rows(destination, dib + offset, row, uint32_t(width), uint32_t(height));
}
