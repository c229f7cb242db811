// The adopted-save index: reads every save once at start-up, loads the palettes they name
// and fills the baby registry (identity_state). The name functions it shares with the
// baby draw hook are in baby_names.h.
#pragma once
#include <cstdint>

#include "palettes/baby_names.h"
#include "palettes/palette_table.h"
#include "palettes/section_palette.h"

// What became of one listed save.
enum class SaveResult : uint8_t {
    custom,             // registered with the palette its section names
    stock,              // registered without a palette section
    section_rejected,   // registered with stock colours: its palette section was refused
    palette_failed,     // registered with stock colours: its palette got no id
    duplicate,          // not registered: an earlier save has the same name
    registry_full,      // not registered: every registry entry is in use
    read_failed,        // not read
    header_rejected,    // not registered: no usable baby name in its header
    name_too_long,      // skipped: a file name longer than 259 characters
};

struct SaveOutcome {
    const char *file_name;     // as listed
    SaveResult result;
    uint32_t size;             // bytes read
    bool path_too_long;        // its path could not be built (read_failed)
    LoadFailure load;          // why it was not read (read_failed)
    NameCheck header;          // why its name was refused (header_rejected)
    const char *name;          // the baby name from its header, "" when refused
    const char *palette_name;  // the name its palette section gives, "" when none
    int sections;              // the section reader's result
    SectionDetail section;     // why the section was refused
    PaletteAdd palette;        // why the palette got no id (palette_failed)
    uint32_t palette_id;       // the id it got (custom)
    uint32_t entry;            // its registry entry; a duplicate's is the earlier save's
    const uint8_t *data;       // the `size` bytes read, while the observer runs
};

// Told of every listed save, in listing order, after the pass has dealt with it.
using SaveObserver = void (*)(const SaveOutcome &outcome, void *context);

// The index pass. Runs once, while entry_state.filebuf is allocated.
void index_saves(SaveObserver observer = nullptr, void *context = nullptr);
