// Recolouring in a perceptual colour space: OKLab (Björn Ottosson's), and its polar form
// OKLCH (lightness, chroma, hue). A hue turn, a chroma factor and a lightness factor keep
// the order of lightness along a shading ramp, so that ramps stay ramps. Platform-free.
#pragma once
#include <cstdint>

#include "palettes/independent_palette.h"

struct Oklab {
    double l, a, b;
};

// 0x00RRGGBB (sRGB) to OKLab and back; the way back clips to the sRGB cube.
Oklab oklab_from_rgb(uint32_t rgb);
uint32_t rgb_from_oklab(const Oklab &lab);
// 1 when the colour lies in the sRGB cube (with a margin of rounding).
int oklab_in_gamut(const Oklab &lab);

// How one range of indices is recoloured.
struct Adjustment {
    uint32_t first, last;   // indices, 10..245, first <= last
    double hue;             // degrees added to the OKLCH hue
    double saturation;      // factor of the chroma, 0 or more
    double lightness;       // factor of the lightness, above 0
};

constexpr Adjustment default_adjustment = {10, 245, 0.0, 1.0, 1.0};
constexpr uint32_t adjustment_capacity = 16;

// One colour recoloured: its lightness and hue as asked, and the largest chroma up to the
// one asked that sRGB can show at that lightness and hue. With no change asked, the colour
// itself.
uint32_t recolour_colour(uint32_t rgb, const Adjustment &adjust);

// `stock` with each range recoloured by its adjustment; every other entry as in stock.
palette_t recolour_palette(const palette_t &stock, const Adjustment *adjustments, uint32_t count);
