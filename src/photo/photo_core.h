// The camera's photo as packed DIBs: the check of the game's 8-bit DIB and its 24-bit
// version in custom colours. Platform-free.
#pragma once
#include <cstdint>

#include "chair/chair_state.h"
#include "palettes/independent_palette.h"

// Layout of the packed DIBs (little-endian): a 40-byte header; the game's 8-bit DIB then
// holds 256 colour-table entries (blue, green, red, reserved) and its rows from byte 1064;
// the 24-bit DIB has no colour table and its rows start at byte 40. Rows are bottom-up.
namespace photo_dib {
constexpr uint32_t header_size = 40;
constexpr uint32_t colour_table_size = 1024;
constexpr uint32_t pixels8 = header_size + colour_table_size;   // 1064
constexpr uint32_t pixels24 = header_size;
constexpr uint32_t max_pixels = 0x870000;
// Header fields, as byte offsets.
constexpr uint32_t width = 4;
constexpr uint32_t height = 8;
constexpr uint32_t planes = 12;       // 16 bits
constexpr uint32_t bit_count = 14;    // 16 bits
constexpr uint32_t image_size = 20;
}  // namespace photo_dib

// Bytes per row of the 8-bit and the 24-bit DIB: a multiple of 4.
constexpr uint32_t photo_row8(uint32_t width) { return (width + 3) & ~3u; }
constexpr uint32_t photo_row24(uint32_t width) { return (3 * width + 3) & ~3u; }

// Checks the header of an 8-bit DIB of `length` bytes (at least its first 1064 must be
// given): the layout a texture picture has (wgtex_dib_layout: header size 40, width and
// height 1..8192, one plane, 8 bits, no compression, 0 or 256 colours used, and room for
// every row) with at most 0x870000 pixels. Returns the size of the 24-bit DIB of the same
// picture (40 + row24 * height) and stores width and height, or returns 0 and stores
// nothing.
uint32_t wg21_photo_size(const uint8_t *dib, uint32_t length, int32_t *width, int32_t *height);

// Writes the 24-bit DIB of the 8-bit `dib` into `output` (at least the 24-bit size): each
// pixel takes the DIB's own colour of its index t, unless the index plane at its place
// (column x + k, row y + j of a plane_width x plane_height plane, top-down) also holds t and
// its owner is a claimed chair colour code (not for t = 253: the DIB's colour of the index
// in the chair slot) or a palette id up to palette_count (for t in 10..245: that palette's
// entry t, its top byte ignored; `table` holds palette id k at table[k]). Padding bytes are
// 0. Returns the number of pixels whose colour changed; 0 also when any argument is refused
// (then the output is left as it was).
uint32_t wg26_photo_compose(const uint8_t *dib, uint32_t length, const uint8_t *indices,
                            const uint8_t *owner, int32_t plane_width, int32_t plane_height,
                            int32_t x, int32_t y, const palette_t *table,
                            uint32_t palette_count, const ChairColors *chair, uint8_t *output,
                            uint32_t capacity);
