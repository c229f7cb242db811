// The stock palette, the palette table and the palette file readers.
#pragma once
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

// Reads a whole file (1 byte to 1 MiB) into entry_state.filebuf; returns its size or 0.
uint32_t load(const char *file);
// Reads a palette bitmap's colour table into dst; traces the outcome. 1 or 0.
int load_palette_file(const char *file, palette_t *dst);
// Loads "Resource\Palettes\" + name + ".bmp" into the next free slot and returns its
// palette id; 0 when the table is full, the path does not fit or the bitmap is refused.
uint8_t add_palette(const char *name);
// Hands out `count` consecutive palette ids, each holding the stock palette, and returns the
// first; 0 when fewer than `count` slots are left.
uint8_t reserve_palettes(uint32_t count);
