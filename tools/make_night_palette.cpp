// Host tool of the build: writes the night palette that the companion module keeps in its
// file, 256 entries 0x00RRGGBB as little-endian words: the game's stock palette with each
// channel scaled by RED, GREEN and BLUE / 256 (rounded), the key colour left magenta.
//   make_night_palette RED GREEN BLUE OUTPUT.bin
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "game/stock_palette.h"

namespace {

uint32_t channel(uint32_t value, uint32_t scale) { return (value * scale + 128) >> 8; }

uint32_t night_colour(uint32_t index, uint32_t red, uint32_t green, uint32_t blue) {
    const uint32_t c = wgpal::stock_colour(index);
    if (index == wgpal::key_index) return c;
    return channel(c >> 16 & 0xFF, red) << 16 | channel(c >> 8 & 0xFF, green) << 8 | channel(c & 0xFF, blue);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: make_night_palette RED GREEN BLUE OUTPUT.bin\n");
        return 2;
    }
    const uint32_t red = uint32_t(std::atoi(argv[1])), green = uint32_t(std::atoi(argv[2])),
                   blue = uint32_t(std::atoi(argv[3]));
    uint8_t bytes[1024];
    for (uint32_t i = 0; i < 256; ++i) {
        const uint32_t c = night_colour(i, red, green, blue);
        for (uint32_t k = 0; k < 4; ++k) bytes[4 * i + k] = uint8_t(c >> (8 * k));
    }
    FILE *f = std::fopen(argv[4], "wb");
    if (!f || std::fwrite(bytes, 1, sizeof bytes, f) != sizeof bytes || std::fclose(f) != 0) {
        std::fprintf(stderr, "make_night_palette: cannot write %s\n", argv[4]);
        return 1;
    }
    return 0;
}
