// The BMP colour-table reader: turns the colour table of an 8-bit uncompressed Windows
// bitmap into a palette. Only the first `available` bytes of the image are ever read.
#include "palettes/independent_palette.h"

namespace {

constexpr uint32_t file_header_size = 14;
constexpr uint32_t min_image = 54;          // file header + the smallest info header
constexpr uint32_t min_info_header = 40;
constexpr uint32_t max_info_header = 256;
constexpr uint32_t max_colours = 256;

uint32_t rd16(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }

uint32_t rd32(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

int32_t rds32(const uint8_t *p) { return int32_t(rd32(p)); }

}  // namespace

uint32_t wg12_palette_from_bmp_prefix_count(palette_t *dst, const uint8_t *image,
                                            uint32_t available, uint32_t file_size,
                                            const palette_t *fill) {
    if (!image || !dst || available < min_image) return 0;
    if (image[0] != 'B' || image[1] != 'M') return 0;

    const uint32_t header_size = rd32(image + 14);
    if (header_size < min_info_header || header_size > max_info_header) return 0;
    const uint64_t table_start = uint64_t(file_header_size) + header_size;
    if (available < table_start) return 0;

    if (rd16(image + 26) != 1) return 0;                       // planes
    if (rd16(image + 28) != 8 || rd32(image + 30) != 0) return 0;  // 8-bit, uncompressed

    const uint32_t used = rd32(image + 46);
    const uint32_t pixel_offset = rd32(image + 10);
    if (used > max_colours || file_size < pixel_offset) return 0;
    const uint32_t count = used == 0 ? max_colours : used;

    const uint64_t table_end = table_start + uint64_t(count) * 4;
    if (table_end > pixel_offset || table_end > available) return 0;

    if (rds32(image + 18) <= 0 || rds32(image + 22) == 0) return 0;

    const uint8_t *entry = image + table_start;
    for (uint32_t i = 0; i < count; ++i, entry += 4)
        (*dst)[i] = uint32_t(entry[2]) << 16 | uint32_t(entry[1]) << 8 | entry[0];
    for (uint32_t i = count; i < max_colours; ++i) (*dst)[i] = fill ? (*fill)[i] : 0;
    return count;
}
