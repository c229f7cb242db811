// The BMP colour-table reader: turns the colour table of an 8-bit uncompressed Windows
// bitmap into a palette. Only the first `available` bytes of the image are ever read.
#include "palettes/independent_palette.h"

namespace {

constexpr uint32_t file_header_size = 14;
constexpr uint32_t min_image = 54;          // file header + the smallest info header
constexpr uint32_t min_info_header = 40;
constexpr uint32_t max_info_header = 256;
constexpr uint32_t max_colours = 256;

// Builds the value byte by byte in little-endian order, so p needs no alignment and the host's
// byte order does not matter.
uint32_t rd16(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }

uint32_t rd32(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

int32_t rds32(const uint8_t *p) { return int32_t(rd32(p)); }

// Fills f as it goes and stops at the first failed check, so the fields of later checks keep the
// zeros the caller put there. Bounds come before the reads that rely on them.
BmpCheck check_fields(const uint8_t *image, uint32_t available, uint32_t file_size, BmpFacts &f) {
    // 54 bytes cover each fixed offset read below; the furthest is the four bytes at 46.
    if (!image || available < min_image) return BmpCheck::too_short;
    if (image[0] != 'B' || image[1] != 'M') return BmpCheck::not_bmp;

    f.header_size = rd32(image + 14);
    // The upper limit also keeps table_start at 270 or less, so the sums below cannot overflow.
    if (f.header_size < min_info_header || f.header_size > max_info_header) return BmpCheck::header_size;
    const uint32_t table_start = file_header_size + f.header_size;
    if (available < table_start) return BmpCheck::header_cut;

    f.planes = rd16(image + 26);
    if (f.planes != 1) return BmpCheck::planes;
    f.bits = rd16(image + 28);
    if (f.bits != 8) return BmpCheck::not_8bit;
    f.compression = rd32(image + 30);
    if (f.compression != 0) return BmpCheck::compressed;

    f.colours_used = rd32(image + 46);
    if (f.colours_used > max_colours) return BmpCheck::too_many_colours;
    f.pixel_offset = rd32(image + 10);
    // Compared with the whole file's size, not with available, because the pixels may lie beyond
    // the prefix the caller read.
    if (file_size < f.pixel_offset) return BmpCheck::pixels_past_end;
    f.colours = f.colours_used == 0 ? max_colours : f.colours_used;

    // With a 40-byte info header and 256 colours this is 14 + 40 + 1024 = 1078.
    f.table_end = table_start + f.colours * 4;   // at most 14 + 256 + 1024
    if (f.table_end > f.pixel_offset) return BmpCheck::table_in_pixels;
    if (f.table_end > available) return BmpCheck::table_cut;

    f.width = rds32(image + 18);
    if (f.width <= 0) return BmpCheck::width;
    f.height = rds32(image + 22);
    // A negative height passes: it marks a bitmap stored top row first, which does not affect the
    // colour table.
    if (f.height == 0) return BmpCheck::height;
    return BmpCheck::usable;
}

}  // namespace

BmpCheck wg12_check_bmp(const uint8_t *image, uint32_t available, uint32_t file_size,
                        BmpFacts *facts) {
    BmpFacts f{};
    f.check = check_fields(image, available, file_size, f);
    if (facts) *facts = f;
    return f.check;
}

uint32_t wg12_palette_from_bmp_prefix_count(palette_t *dst, const uint8_t *image,
                                            uint32_t available, uint32_t file_size,
                                            const palette_t *fill, BmpFacts *facts) {
    // A local copy, because header_size and colours are needed below even when the caller passes
    // no facts.
    BmpFacts f;
    const BmpCheck check = wg12_check_bmp(image, available, file_size, &f);
    if (facts) *facts = f;
    if (!dst || check != BmpCheck::usable) return 0;
    // Each entry is stored blue, green, red and a fourth byte that is dropped: 10 20 30 00 in hex
    // becomes 0x00302010.
    const uint8_t *entry = image + file_header_size + f.header_size;
    for (uint32_t i = 0; i < f.colours; ++i, entry += 4)
        (*dst)[i] = uint32_t(entry[2]) << 16 | uint32_t(entry[1]) << 8 | entry[0];
    // A short table is completed from the same indices of fill, or with 0 when there is none, so
    // dst is fully defined on success.
    for (uint32_t i = f.colours; i < max_colours; ++i) (*dst)[i] = fill ? (*fill)[i] : 0;
    return f.colours;
}

int wg12_stock_palette(const uint8_t *image, uint32_t size, palette_t *stock, StockRead *read) {
    StockRead r{StockResult::not_loaded, {}, 0};
    if (image) {
        palette_t table{};
        const uint32_t count =
            wg12_palette_from_bmp_prefix_count(&table, image, size, size, nullptr, &r.bmp);
        // When the table was refused, it is still all zeros and the reported key is 0.
        r.key = table[key_index];
        // The order matters: the key entry is judged only in a full table, so one of 254 colours
        // is short_table even if entry 253 is magenta.
        r.result = count == 0              ? StockResult::table_invalid
                   : count != 256          ? StockResult::short_table
                   : r.key != key_colour   ? StockResult::key_colour
                                           : StockResult::ready;
        if (r.result == StockResult::ready && stock) *stock = table;
    }
    if (read) *read = r;
    return r.result == StockResult::ready;
}
