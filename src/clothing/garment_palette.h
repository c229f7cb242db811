// Garment kinds: a garment name resolved once per process to the stock colours or to a
// palette of its own, and the garment kind of each ball of the figure being drawn.
#pragma once
#include <cstdint>

#include "clothing/clothing_state.h"
#include "clothing/garment_names.h"
#include "palettes/palette_table.h"
#include "palettes/section_palette.h"

// What became of a garment name.
enum class GarmentResult : uint8_t {
    custom,            // its palette was loaded
    known,             // seen before: the cached kind stands
    no_section,        // its file holds no palette section: the game's colours
    bad_name,          // refused by the name rules
    cache_full,        // every garment cache entry is in use
    path_too_long,     // its path does not fit
    no_buffer,         // no file buffer
    not_read,          // its file could not be read
    section_refused,   // its palette section was refused
    palette_failed,    // the palette it names got no id
};

struct GarmentOutcome {
    GarmentResult result;
    GarmentNameCheck name;                     // why the name was refused (bad_name)
    char file[garment_name_capacity];          // the name as normalised
    LoadFailure load;                          // why the file was not read (not_read)
    int sections;                              // the section reader's result
    SectionDetail section;
    char palette_name[palette_name_capacity];
    PaletteAdd palette;                        // why the palette got no id (palette_failed)
    uint8_t kind;
};

// The garment kind (1..81) of the game's NUL-terminated garment name (at least 64 readable
// bytes at `name`). On first sight of a name its file "Resource\Clothes\<name>" is searched
// for a "[Palette]" section and the palette it names is loaded into the palette table;
// every problem yields 1 (stock colours) and is counted, and a name is never retried.
// *outcome (which may be null) says what became of it.
uint8_t garment_kind(const char *name, GarmentOutcome *outcome = nullptr);

// Loads the ball kinds of the figure object (see garment_records.h) through the guarded
// read. 1 when they describe the figure, 0 when its data could not be read.
int load_cloth_flags(uint32_t figure);

// The garment kind of one ball of the figure, or -1 when the figure's ball kinds cannot be
// loaded or the ball is not one of its balls.
int32_t cloth_kind(uint32_t figure, int32_t ball);
