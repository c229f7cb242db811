/*
 * Resolves a garment name to a kind: 1 for the game's colours, or palette id plus one for a
 * palette that the garment's own file names. garment_kind normalises the name, answers from the
 * cache in clothing_state when it can, and otherwise enters the name there and has first_sight
 * read the file and load the palette. The record walk gets its kinds through game_memory, which
 * leads back to garment_kind, so asking cloth_kind about one ball can end in file reads and new
 * palettes.
 */
#include "clothing/garment_palette.h"

#include <windows.h>

#include <cstring>

#include "clothing/clothing_state.h"
#include "clothing/garment_names.h"
#include "clothing/garment_records.h"
#include "entry/entry_state.h"
#include "entry/file_names.h"
#include "entry/trace_log.h"
#include "os/os_layer.h"
#include "palettes/baby_names.h"
#include "palettes/palette_table.h"
#include "palettes/section_palette.h"
#include "patching/guarded_read_win32.h"

namespace {

constexpr char clothes_folder[] = "Resource\\Clothes\\";

// A null counter means the failure has no count of its own and shows only in garment_rejects. The
// stock kind is returned so that callers can pass the refusal straight on.
uint8_t refuse(uint32_t *counter, GarmentOutcome &out, GarmentResult result) {
    if (counter) ++*counter;
    ++clothing_state.garment_rejects;
    out.result = result;
    return kind_stock;
}

GarmentEntry *find_garment(const char *name) {
    ClothingState &c = clothing_state;
    for (uint32_t i = 0; i < c.garment_count; ++i)
        if (wg17_name_equal(c.garment_cache[i].name, name)) return &c.garment_cache[i];
    return nullptr;
}

// Reads the garment file into the transient file buffer and runs the "[Palette]" section
// reader over it. 1 when the file was read (the reader's result is then in out.sections),
// 0 when it was not, -1 when the buffer could not be allocated.
int read_garment_file(const char *file, GarmentOutcome &out) {
    entry_state.filebuf = static_cast<uint8_t *>(
        os.virtual_alloc(nullptr, filebuf_size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    if (!entry_state.filebuf) return -1;
    const uint32_t size = load(file, &out.load);
    if (size)
        out.sections = pb_read_palette_detail(entry_state.filebuf, size, out.palette_name,
                                              palette_name_capacity, &out.section);
    // The buffer can go before the result is used, because the palette name was written into out.
    // A size of 0 skips the section reader and counts as not read.
    os.virtual_free(entry_state.filebuf, 0, MEM_RELEASE);
    entry_state.filebuf = nullptr;
    return size ? 1 : 0;
}

// First sight of a garment: its file and the palette that file names.
uint8_t first_sight(GarmentEntry &garment, GarmentOutcome &out) {
    ClothingState &c = clothing_state;
    char relative[path_capacity];
    char full[path_capacity];
    // The game's name in the game's encoding, the folder in UTF-8: the name is made UTF-8
    // before they are joined (one that cannot be is looked for as it is, and not found).
    char file[path_capacity];
    if (!game_name_utf8(garment.name, file, sizeof file)) std::strcpy(file, garment.name);
    if (!join(relative, clothes_folder, file) || !path(full, relative))
        return refuse(nullptr, out, GarmentResult::path_too_long);
    const int read = read_garment_file(full, out);
    if (read < 0) return refuse(nullptr, out, GarmentResult::no_buffer);
    if (read == 0) {
        startup_line("Garment file not read: ", garment.name);
        return refuse(&c.garment_file_fail, out, GarmentResult::not_read);
    }
    ++c.garment_reads;
    // A file without the section is an ordinary stock garment, so no reject is counted.
    if (out.sections == 0) {
        out.result = GarmentResult::no_section;
        return kind_stock;
    }
    if (out.sections < 0) return refuse(&c.garment_palette_fail, out, GarmentResult::section_refused);
    const uint8_t id = add_palette(out.palette_name, &out.palette);
    if (id == 0) {
        startup_line("Garment palette failed: ", garment.name, " => ", out.palette_name);
        return refuse(&c.garment_palette_fail, out, GarmentResult::palette_failed);
    }
    ++c.garment_custom;
    // Kinds 0 and 1 are taken by body and stock, so palette id 1 becomes kind 2 and id 80 becomes
    // kind 81.
    garment.kind = uint8_t(id + 1);
    startup_line("Custom garment: ", garment.name, " => ", out.palette_name);
    out.result = GarmentResult::custom;
    return garment.kind;
}

int guarded(uint32_t address, void *buffer, uint32_t length) {
    return safe(address, buffer, length);
}

// garment_kind takes a second parameter, default or not, so its address does not fit the reader's
// one-argument pointer.
uint8_t kind_of(const char *name) { return garment_kind(name); }

const GarmentReader game_memory = {guarded, kind_of};

}  // namespace

uint8_t garment_kind(const char *name, GarmentOutcome *outcome) {
    GarmentOutcome scratch;
    GarmentOutcome &out = outcome ? *outcome : scratch;
    // A zeroed result reads as custom, so each return below has to set it.
    out = {};
    ClothingState &c = clothing_state;
    if (!wg18_garment_name_check(reinterpret_cast<const uint8_t *>(name), garment_name_scan, out.file,
                                 &out.name))
        return out.kind = refuse(&c.garment_bad_name, out, GarmentResult::bad_name);
    if (const GarmentEntry *known = find_garment(out.file)) {
        out.result = GarmentResult::known;
        return out.kind = known->kind;
    }
    if (c.garment_count >= garment_capacity) return out.kind = refuse(nullptr, out, GarmentResult::cache_full);
    GarmentEntry &garment = c.garment_cache[c.garment_count++];
    std::memcpy(garment.name, out.file, sizeof garment.name);
    // The entry is in the cache as stock before its file is opened; a failure in first_sight
    // leaves it so, and later calls find it instead of retrying.
    garment.kind = kind_stock;
    return out.kind = first_sight(garment, out);
}

int load_cloth_flags(uint32_t figure) {
    return wg18_load_cloth_flags(&clothing_state, &game_memory, figure);
}

int32_t cloth_kind(uint32_t figure, int32_t ball) {
    const ClothingState &c = clothing_state;
    if (!load_cloth_flags(figure)) return -1;
    // The count is valid only after the load above. With 645 balls, 644 is the last one accepted.
    if (ball < 0 || uint32_t(ball) >= c.cloth_ball_count) return -1;
    return c.cloth_flags[ball];
}
