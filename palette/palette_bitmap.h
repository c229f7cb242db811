// The palette bitmap the tool writes: an uncompressed 8-bit BMP whose colour table is the
// palette, and whose pixels show it as a 16 x 16 grid (index i at column i % 16, row
// i / 16), so that an image editor opens it as the palette's swatches. Platform-free.
#pragma once
#include <cstdint>
#include <vector>

#include "palettes/independent_palette.h"

constexpr int32_t swatch_size = 8;                    // pixels a side of one index's swatch
constexpr int32_t bitmap_side = 16 * swatch_size;     // 128 x 128 pixels

std::vector<uint8_t> palette_bitmap(const palette_t &colours);

// What the module takes from a bitmap's bytes: the bitmap prefix it reads (at most 1294
// bytes) through its colour-table reader, a table of fewer than 256 colours completed from
// `stock`. 1 with the palette in *out, or 0 with the check that refused it in *check.
int module_palette(const std::vector<uint8_t> &file, const palette_t &stock, palette_t *out, BmpCheck *check);
