// Builds BMP file images in memory: 8-bit images with a colour table of any length,
// used by the stand-in game's resources, the fixture tool and the tests. Platform-free.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

namespace bmp_writer {

inline void put16(std::vector<uint8_t> &b, size_t at, uint32_t v) {
    b[at] = uint8_t(v); b[at + 1] = uint8_t(v >> 8);
}
inline void put32(std::vector<uint8_t> &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

struct Options {
    int32_t width = 1;
    int32_t height = 1;
    uint32_t header_size = 40;   // info header size
    uint16_t planes = 1;
    uint16_t bit_count = 8;
    uint32_t compression = 0;
    uint32_t colours_used = 0;   // written as given; 0 means "all"
};

// An 8-bit BMP whose colour table holds colours[0..count) (0x00RRGGBB each) and whose
// pixels are all index 0. The pixel data offset follows the colour table.
inline std::vector<uint8_t> make_bmp(const uint32_t *colours, uint32_t count, const Options &o = {}) {
    uint32_t row = (uint32_t(o.width) * o.bit_count + 31) / 32 * 4;
    uint32_t rows = uint32_t(o.height < 0 ? -o.height : o.height);
    uint32_t table = 14 + o.header_size;
    uint32_t offset = table + count * 4;
    std::vector<uint8_t> b(offset + row * rows, 0);
    b[0] = 'B'; b[1] = 'M';
    put32(b, 2, uint32_t(b.size()));
    put32(b, 10, offset);
    put32(b, 14, o.header_size);
    put32(b, 18, uint32_t(o.width));
    put32(b, 22, uint32_t(o.height));
    put16(b, 26, o.planes);
    put16(b, 28, o.bit_count);
    put32(b, 30, o.compression);
    put32(b, 34, row * rows);
    put32(b, 46, o.colours_used);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t c = colours[i];
        b[table + 4 * i] = uint8_t(c);            // blue
        b[table + 4 * i + 1] = uint8_t(c >> 8);   // green
        b[table + 4 * i + 2] = uint8_t(c >> 16);  // red
    }
    return b;
}

}  // namespace bmp_writer
