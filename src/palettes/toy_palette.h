// Toy palettes: tells, for an address inside a loaded module, whether that module is a toy
// with a palette of its own, and loads that palette on first sight (toy_state). The
// platform-free file rules are in toy_files.h.
#pragma once
#include <windows.h>
#include <cstdint>

#include "palettes/palette_table.h"
#include "palettes/section_palette.h"
#include "palettes/toy_files.h"

// Where a toy's palette text came from, in the order they are looked for.
enum class ToySource : uint8_t { none, sidecar, resource, marker };

// What became of a toy.
enum class ToyResult : uint8_t {
    custom,             // its palette was loaded
    known,              // seen before: the cached answer stands
    no_section,         // its resource or file holds no palette section (or several agreeing
                        // ones in its resource): the game's colours
    sidecar_rejected,   // its sidecar was opened but refused
    resource_rejected,  // its resource was refused
    marker_rejected,    // the marker section at the end of its file was refused
    file_not_read,      // its file could not be read for the marker search
    no_buffer,          // no file buffer for the marker search
    palette_failed,     // the palette it names got no id
    cache_full,         // every toy cache entry is in use
    not_a_toy,          // not a .toy file directly in the toy folder
};

struct ToyOutcome {
    ToyResult result;
    ToySource source;
    bool sidecar_unopened;      // a sidecar is listed but could not be opened
    uint32_t sidecar_size;      // of an opened sidecar
    bool sidecar_read;          // its bytes were read
    uint32_t resource_size;
    bool resource_locked;
    LoadFailure load;           // why the file was not read (file_not_read)
    MarkerDetail marker;        // what the marker search found
    int sections;               // the section reader's result on the sidecar or resource
    SectionDetail section;
    char palette_name[palette_name_capacity];
    PaletteAdd palette;         // why the palette got no id (palette_failed)
    uint32_t palette_id;
};

// Palette id (1..80) of the toy module holding the address key; 0 for anything else.
uint32_t resolve_toy(uint32_t key);

// How a toy's palette text is reached besides its sidecar.
struct ToyAccess {
    // Finds its "PALETTE" resource of type "TXT": 1 when it has one, with its bytes in *text
    // (null when they could not be loaded) and their size in *size; 0 when it has none.
    int (*find_resource)(const void *context, const uint8_t **text, uint32_t *size);
    // Reads its whole file into entry_state.filebuf as `load` does: its size, or 0 with the
    // reason in *why.
    uint32_t (*read_file)(const void *context, const char *file, LoadFailure *why);
    const void *context;
};

// A loaded module: its resources through the system's resource lookup, its file by `load`.
ToyAccess module_access(const HMODULE *module);

// The same for the toy module file `file_name` (a full path), reached through `access`;
// *outcome (which may be null) says what became of it.
uint32_t resolve_toy_file(const char *file_name, const ToyAccess &access, ToyOutcome *outcome);
