// The stock palette, the palette table and the palette file readers.
#pragma once
#include <windows.h>
#include <cstdint>
#include "palettes/independent_palette.h"

constexpr uint32_t palette_slots = 80;   // custom palette ids 1..80

struct PaletteState {
    palette_t stock;                        // the game's own colours
    palette_t palettes[palette_slots + 1];  // slot 0 unused
    uint32_t palette_count;                 // slots handed out; a slot in use keeps its
                                            // colours (presentation's composition table
                                            // relies on it: see composition_stale)
    char palname[80];                       // last palette loaded for a baby
};

extern PaletteState palette_state;

// Why a whole-file read gave nothing.
enum class LoadFailure : uint8_t { none, not_opened, no_size, empty, too_big, read_short };

// Reads a whole file (1 byte to 1 MiB) into entry_state.filebuf; returns its size, or 0
// with the reason in *why (which may be null).
uint32_t load(const char *file, LoadFailure *why = nullptr);

// The sizes `load` takes: none for 1 byte to 1 MiB, else why not.
LoadFailure load_size(uint32_t size);

// The outcome of reading a palette bitmap; each has its own trace line.
enum class BitmapResult : uint8_t { loaded, not_opened, header_unread, table_invalid };

struct BitmapRead {
    BitmapResult result;
    uint32_t size;     // of the file, once opened
    BmpFacts bmp;      // the colour-table reader's findings, once the header was read
    bool held;         // not opened because another program holds the file without sharing
};

// Reads a palette bitmap's colour table into dst (completed from the stock palette),
// without tracing; 1 or 0, with the details in *read (which may be null).
int read_palette_bitmap(const char *file, palette_t *dst, BitmapRead *read);
// The same, tracing the outcome (and naming a bitmap another program holds).
int load_palette_file(const char *file, palette_t *dst, BitmapRead *read = nullptr);

// Why a palette did not get an id.
enum class PaletteAddResult : uint8_t { added, table_full, path_too_long, bitmap_refused };

struct PaletteAdd {
    PaletteAddResult result;
    BitmapRead bitmap;   // when the bitmap was read
};

// Loads "Resource\Palettes\" + name + ".bmp" into the next free slot and returns its
// palette id; 0 when the table is full, the path does not fit or the bitmap is refused,
// with the reason in *why (which may be null).
uint8_t add_palette(const char *name, PaletteAdd *why = nullptr);
// Hands out `count` consecutive palette ids, each holding the stock palette, and returns the
// first; 0 when fewer than `count` slots are left.
uint8_t reserve_palettes(uint32_t count);

// Reads the stock palette from the "PALETTE" bitmap resource of `module` (null: the
// process's executable) into `stock` with wg12_stock_palette; 1 or 0, with the details in
// *read (which may be null).
int read_stock_palette(HMODULE module, palette_t *stock, StockRead *read = nullptr);
