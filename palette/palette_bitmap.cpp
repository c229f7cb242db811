/*
 * Builds a complete BMP image in memory from a palette, and reads a palette back out of BMP bytes.
 * palette_bitmap lays down the headers, the colour table and the swatch pixels at fixed offsets in
 * a zero-filled buffer. module_palette goes the other way through the colour-table reader and also
 * accepts bitmaps made elsewhere.
 */
#include "palette_bitmap.h"

namespace {

constexpr uint32_t file_header = 14;
constexpr uint32_t info_header = 40;
constexpr uint32_t table_bytes = 256 * 4;
// 14 + 40 + 1024 = 1078, where the pixels start.
constexpr uint32_t pixel_offset = file_header + info_header + table_bytes;
constexpr uint32_t row_bytes = uint32_t(bitmap_side);   // a multiple of 4: no padding
constexpr uint32_t pixels_per_metre = 2835;               // 72 dots per inch

void put16(std::vector<uint8_t> &b, uint32_t at, uint32_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

void put32(std::vector<uint8_t> &b, uint32_t at, uint32_t v) {
    for (uint32_t i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

}  // namespace

std::vector<uint8_t> palette_bitmap(const palette_t &colours) {
    const uint32_t size = pixel_offset + row_bytes * uint32_t(bitmap_side);
    std::vector<uint8_t> b(size, 0);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, size);
    put32(b, 10, pixel_offset);
    put32(b, 14, info_header);
    put32(b, 18, uint32_t(bitmap_side));
    // A positive height means the bottom row comes first.
    put32(b, 22, uint32_t(bitmap_side));   // bottom-up rows
    put16(b, 26, 1);
    put16(b, 28, 8);
    put32(b, 30, 0);
    put32(b, 34, row_bytes * uint32_t(bitmap_side));
    put32(b, 38, pixels_per_metre);
    put32(b, 42, pixels_per_metre);
    put32(b, 46, 256);
    put32(b, 50, 0);
    for (uint32_t i = 0; i < 256; ++i) {
        const uint32_t at = file_header + info_header + 4 * i;
        // The table stores blue, green, red and a zero byte: 0xFF8000 becomes 00 80 FF 00.
        b[at] = uint8_t(colours[i]);
        b[at + 1] = uint8_t(colours[i] >> 8);
        b[at + 2] = uint8_t(colours[i] >> 16);
    }
    for (int32_t y = 0; y < bitmap_side; ++y) {
        // Row y from the top is stored at row bitmap_side - 1 - y from the bottom.
        const uint32_t row = pixel_offset + uint32_t(bitmap_side - 1 - y) * row_bytes;
        // The pixel at x = 20, y = 9 lies in swatch column 2, row 1, and gets index 18.
        for (int32_t x = 0; x < bitmap_side; ++x)
            b[row + uint32_t(x)] = uint8_t((y / swatch_size) * 16 + x / swatch_size);
    }
    return b;
}

int module_palette(const std::vector<uint8_t> &file, const palette_t &stock, palette_t *out, BmpCheck *check) {
    BmpFacts facts{};
    // Set beforehand, because a file below the smallest size never reaches the reader.
    facts.check = BmpCheck::too_short;
    palette_t table{};
    uint32_t count = 0;
    if (file.size() >= palette_bitmap_smallest && file.size() <= 0xFFFFFFFFu) {
        const uint32_t size = uint32_t(file.size());
        // Only the prefix is handed over, but the reader is also told the full file size.
        const uint32_t prefix = size < palette_bitmap_prefix ? size : palette_bitmap_prefix;
        count = wg12_palette_from_bmp_prefix_count(&table, file.data(), prefix, size, &stock, &facts);
    }
    if (check) *check = facts.check;
    if (count == 0) return 0;
    if (out) *out = table;
    return 1;
}
