// Palettes and the BMP colour-table reader. Platform-free.
#pragma once
#include <array>
#include <cstdint>

using palette_t = std::array<uint32_t, 256>;   // entry i = 0x00RRGGBB of index i

constexpr uint32_t key_index = 253;            // the game's transparent key colour
constexpr uint32_t key_colour = 0x00FF00FF;

// What the module reads of a palette bitmap: at most the file header, the largest info
// header it accepts and a full colour table; a file shorter than the headers it refuses.
constexpr uint32_t palette_bitmap_prefix = 14 + 256 + 256 * 4;
constexpr uint32_t palette_bitmap_smallest = 54;

// The checks of the BMP colour-table reader, in the order it makes them; `usable` when
// every check passed.
enum class BmpCheck : uint8_t {
    usable,
    too_short,          // fewer than 54 bytes (or no image)
    not_bmp,            // the file does not begin with "BM"
    header_size,        // info header size outside 40..256
    header_cut,         // the info header runs past the bytes present
    planes,             // plane count other than 1
    not_8bit,           // bit count other than 8
    compressed,         // compression other than 0
    too_many_colours,   // colours-used count above 256
    pixels_past_end,    // pixel data offset beyond the end of the file
    table_in_pixels,    // the colour table runs into the pixel data
    table_cut,          // the colour table runs past the bytes present
    width,              // width not above 0
    height,             // height 0
};

// What the reader found: the check that decided and the header fields it read (those of
// checks it did not reach are 0).
struct BmpFacts {
    BmpCheck check;
    uint32_t header_size;
    uint32_t planes;
    uint32_t bits;
    uint32_t compression;
    uint32_t colours_used;   // as stored; 0 means 256
    uint32_t colours;        // entries in the colour table, 1..256
    uint32_t pixel_offset;
    uint32_t table_end;      // offset just past the colour table
    int32_t width;
    int32_t height;
};

// Runs the reader's checks over a BMP file image of which `available` bytes are present
// and whose whole file has `file_size` bytes; facts may be null.
BmpCheck wg12_check_bmp(const uint8_t *image, uint32_t available, uint32_t file_size,
                        BmpFacts *facts);

// Converts the colour table of a BMP file image into dst. Returns the colour count
// (1..256), or 0 when the image is refused (dst is then untouched); facts, when given, gets
// what wg12_check_bmp found.
uint32_t wg12_palette_from_bmp_prefix_count(palette_t *dst, const uint8_t *image,
                                            uint32_t available, uint32_t file_size,
                                            const palette_t *fill, BmpFacts *facts = nullptr);

// The stock palette from the game executable's "PALETTE" bitmap resource.
enum class StockResult : uint8_t { ready, no_resource, not_loaded, table_invalid, short_table, key_colour };

struct StockRead {
    StockResult result;
    BmpFacts bmp;
    uint32_t key;   // entry 253 as found
};

// Takes the stock palette from the resource's `size` bytes at `image` (null when the
// resource could not be loaded): only a full 256-colour table whose key entry is magenta.
// 1 with the palette in `stock`, or 0 with `stock` untouched; *read (which may be null)
// says why.
int wg12_stock_palette(const uint8_t *image, uint32_t size, palette_t *stock, StockRead *read);
