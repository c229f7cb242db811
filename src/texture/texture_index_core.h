// The texture import's platform-free parts: the accepted picture layout, the palette match
// and the write-back of a picture's own indices over the game's converted pixels.
//
// A picture is a packed 8-bit DIB without file header: a 40-byte BITMAPINFOHEADER, 256
// colour table entries (blue, green, red, reserved) and the pixel rows, each padded to a
// multiple of 4 bytes.
#pragma once
#include <cstdint>

#include "palettes/independent_palette.h"

constexpr uint32_t dib_header_size = 40;
constexpr uint32_t dib_colour_table = dib_header_size;          // offset of the colour table
constexpr uint32_t dib_pixel_offset = dib_header_size + 1024;    // 1064
constexpr uint32_t max_dib_pixel_bytes = 0x4000000;              // data beyond the header
constexpr int32_t max_dib_side = 8192;

// 1 when `dib` (at least its 40 header bytes present) describes a picture this import
// accepts within `size` bytes of data: header size 40, 1 plane, 8 bits, no compression, 0 or
// 256 colours used, width and height 1..8192, and room for every padded row after the
// colour table. Fills each output that is given: width, height, row bytes (the width
// rounded up to a multiple of 4) and the pixel offset 1064.
int wgtex_dib_layout(const uint8_t *dib, uint32_t size, int32_t *width, int32_t *height,
                     uint32_t *row, uint32_t *pixel_offset);

// The first palette id 1..count, skipping ids whose exclusion flag is set, whose 256 colours
// (0x00RRGGBB) all equal the colour table's entries (the reserved bytes ignored); 0 when none
// does. `table` holds ids 0..count; `exclusion`, when given, one flag per id 0..count.
uint32_t wgtex_match_palette(const uint8_t *colour_table, const palette_t *table,
                             uint32_t count, const uint8_t *exclusion);

// For `rows` rows of `width` pixels, `row` bytes apart in both buffers: writes every source
// byte 10..245 over the converted byte at its place and returns how many it wrote. The
// other bytes, and the padding after `width`, keep the game's conversion.
uint32_t wgtex_restore_rows(uint8_t *converted, const uint8_t *source, uint32_t row,
                            uint32_t width, uint32_t rows);

// The same over a whole picture: 0 when the destination is missing, the layout is not
// accepted or `capacity` does not hold every row.
uint32_t wgtex_restore_indices(uint8_t *destination, uint32_t capacity, const uint8_t *dib,
                               uint32_t size);
