// The preview of a palette beside the game's: the game's palette cut into its shading
// ramps, one row a ramp, each ramp of the game's colours on the left and the same indices
// of the palette on the right. Platform-free.
#pragma once
#include <cstdint>
#include <vector>

#include "palettes/independent_palette.h"

struct Ramp {
    uint32_t first, count;
};

constexpr uint32_t longest_ramp = 32;

// The ramps of `stock`: runs of consecutive indices over which the colour steps the same
// way (each of red, green and blue rising, falling or staying as in the step before), at
// most longest_ramp long; the fixed entries 0..9 and 246..255 make a row each. Returns the
// number written to `out` (room for 256).
uint32_t palette_ramps(const palette_t &stock, Ramp *out);

struct PreviewImage {
    int width, height;
    std::vector<uint8_t> rgb;   // top-down rows of red, green, blue
};

PreviewImage preview_image(const palette_t &stock, const palette_t &colours);

// The image as a PNG file's bytes (through the stb writer); empty when it cannot be made.
std::vector<uint8_t> preview_png(const PreviewImage &image);
