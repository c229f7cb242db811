// Host tool of the build: writes the game's "PALETTE" bitmap, a 16 x 16 8-bit BMP whose
// pixel at (i % 16, i / 16) has index i and whose colour table is the stock palette.
//   make_palette_bmp stock|pal255|nomagenta OUTPUT.bmp
// pal255 keeps only the first 255 colours; nomagenta changes entry 253 to 0xFE00FE.
#include <cstdio>
#include <cstring>

#include "game/stock_palette.h"
#include "tools/bmp_writer.h"

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_palette_bmp stock|pal255|nomagenta OUTPUT.bmp\n");
        return 2;
    }
    wgpal::Palette palette = wgpal::stock_palette();
    uint32_t count = 256;
    bmp_writer::Options options;
    options.width = 16;
    options.height = 16;
    if (std::strcmp(argv[1], "pal255") == 0) {
        count = 255;
        options.colours_used = 255;
    } else if (std::strcmp(argv[1], "nomagenta") == 0) {
        palette.colour[wgpal::key_index] = 0x00FE00FE;
    } else if (std::strcmp(argv[1], "stock") != 0) {
        std::fprintf(stderr, "make_palette_bmp: unknown variant %s\n", argv[1]);
        return 2;
    }
    std::vector<uint8_t> bmp = bmp_writer::make_bmp(palette.colour, count, options);
    uint32_t offset = bmp[10] | bmp[11] << 8 | bmp[12] << 16 | uint32_t(bmp[13]) << 24;
    for (int y = 0; y < 16; ++y)          // bottom-up rows
        for (int x = 0; x < 16; ++x) bmp[offset + (15 - y) * 16 + x] = uint8_t((y * 16 + x) % count);
    FILE *f = std::fopen(argv[2], "wb");
    if (!f || std::fwrite(bmp.data(), 1, bmp.size(), f) != bmp.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "make_palette_bmp: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
