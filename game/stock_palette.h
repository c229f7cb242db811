// The game's stock palette: 256 colours 0x00RRGGBB. Indices 0..9 and 246..255 are the
// usual system colours (253 is the transparent key colour, magenta); 10..245 are a 6x6x6
// colour cube and twenty greys, all distinct from each other and from the system colours.
// Platform-free; the build makes the game's "PALETTE" resource from it.
#pragma once
#include <cstdint>

namespace wgpal {

constexpr uint32_t key_index = 253;
constexpr uint32_t key_colour = 0x00FF00FF;

constexpr uint32_t rgb(uint32_t r, uint32_t g, uint32_t b) { return (r << 16) | (g << 8) | b; }

constexpr uint32_t stock_colour(uint32_t index) {
    constexpr uint32_t low[10] = {
        rgb(0x00, 0x00, 0x00), rgb(0x80, 0x00, 0x00), rgb(0x00, 0x80, 0x00), rgb(0x80, 0x80, 0x00),
        rgb(0x00, 0x00, 0x80), rgb(0x80, 0x00, 0x80), rgb(0x00, 0x80, 0x80), rgb(0xC0, 0xC0, 0xC0),
        rgb(0xC0, 0xDC, 0xC0), rgb(0xA6, 0xCA, 0xF0)};
    constexpr uint32_t high[10] = {
        rgb(0xFF, 0xFB, 0xF0), rgb(0xA0, 0xA0, 0xA4), rgb(0x80, 0x80, 0x80), rgb(0xFF, 0x00, 0x00),
        rgb(0x00, 0xFF, 0x00), rgb(0xFF, 0xFF, 0x00), rgb(0x00, 0x00, 0xFF), rgb(0xFF, 0x00, 0xFF),
        rgb(0x00, 0xFF, 0xFF), rgb(0xFF, 0xFF, 0xFF)};
    constexpr uint32_t level[6] = {0x14, 0x40, 0x6C, 0x98, 0xC4, 0xF0};
    index &= 0xFF;
    if (index < 10) return low[index];
    if (index >= 246) return high[index - 246];
    uint32_t k = index - 10;
    if (k < 216) return rgb(level[k / 36], level[(k / 6) % 6], level[k % 6]);
    uint32_t grey = 0x06 + 0x0C * (k - 216);
    return rgb(grey, grey, grey);
}

struct Palette { uint32_t colour[256]; };

constexpr Palette stock_palette() {
    Palette p{};
    for (uint32_t i = 0; i < 256; ++i) p.colour[i] = stock_colour(i);
    return p;
}

constexpr bool all_distinct() {
    Palette p = stock_palette();
    for (int i = 0; i < 256; ++i)
        for (int j = i + 1; j < 256; ++j)
            if (p.colour[i] == p.colour[j]) return false;
    return true;
}

static_assert(stock_colour(key_index) == key_colour, "the key colour is magenta");
static_assert(all_distinct(), "every stock colour is distinct");

}  // namespace wgpal
