/*
 * Walks the folder of adopted saves and builds the registry that ties a baby's name to a palette
 * id. Each file is loaded into one shared buffer, its name is taken from the header, and a palette
 * section, if present, is added to the palette table. An entry whose id is 0 has no custom palette
 * to offer. What became of a file goes to the optional observer before the next load reuses the
 * buffer.
 */
#include "palettes/baby_identity.h"

#include <windows.h>

#include <cstring>

#include "entry/entry_state.h"
#include "entry/file_names.h"
#include "entry/trace_log.h"
#include "palettes/identity_state.h"
#include "palettes/palette_table.h"
#include "palettes/section_palette.h"

namespace {

constexpr char saves_pattern[] = "Adopted Wigglings\\*.baby";
constexpr char saves_folder[] = "Adopted Wigglings\\";
constexpr uint32_t longest_file_name = 259;   // UTF-16 units, as the folder lists them
// A UTF-16 unit needs at most 3 bytes in UTF-8, so 3 * 259 + 1 = 778 bytes hold the longest name
// and its terminator.
constexpr uint32_t file_name_capacity = 3 * longest_file_name + 1;   // the same in UTF-8
constexpr uint32_t name_capacity = 80;

// A message naming a save: the text, the file name as listed, the line break.
void trace_file(const char *message, const char *file_name) {
    startup(message, 0);
    startup_name(file_name);
    startup("\r\n", 0);
}

// At most one entry can match, because index_save adds a name only after this search found none.
RegistryEntry *find_entry(const char *name) {
    for (uint32_t i = 0; i < identity_state.registry_count; ++i)
        if (wg17_name_equal(identity_state.registry[i].name, name)) return &identity_state.registry[i];
    return nullptr;
}

// Expects a freshly cleared entry that is already counted in the registry. On every early return
// its id stays 0, but its name stays registered, so a later save of the same name is still found
// as a duplicate.
void read_palette_section(RegistryEntry &entry, const uint8_t *file, uint32_t size,
                          SaveOutcome &out) {
    char palette_name[name_capacity];
    out.sections = pb_read_palette_detail(file, size, palette_name, name_capacity, &out.section);
    if (out.sections == 0) {
        ++identity_state.stock_babies;
        out.result = SaveResult::stock;
        return;
    }
    if (out.sections < 0) {
        ++identity_state.save_fail;
        trace_file("Palette section rejected: ", out.file_name);
        out.result = SaveResult::section_rejected;
        return;
    }
    std::strcpy(entry.palette_name, palette_name);
    const uint8_t id = add_palette(palette_name, &out.palette);
    if (id == 0) {
        ++identity_state.save_fail;
        trace_file("Palette assignment failed: ", out.file_name);
        out.result = SaveResult::palette_failed;
        return;
    }
    entry.palette_id = id;
    std::strcpy(palette_state.palname, palette_name);
    ++identity_state.custom_babies;
    out.result = SaveResult::custom;
    out.palette_id = id;
}

// Deals with one save; `out` says what became of it.
void index_save(const Listing &listing, SaveOutcome &out, char *file_name, char *name) {
    ++identity_state.saves_seen;
    out.result = SaveResult::name_too_long;
    const bool listed = listed_name(&listing, file_name, file_name_capacity);
    if (listed_length(&listing) > longest_file_name || !listed) return;
    char relative[path_capacity];
    char full[path_capacity];
    uint32_t size = 0;
    out.path_too_long = !join(relative, saves_folder, file_name) || !path(full, relative);
    if (!out.path_too_long) size = load(full, &out.load);
    // Size also stays 0 when the path did not fit, so both failures end here; `path_too_long`
    // tells them apart.
    if (size == 0) {
        ++identity_state.save_fail;
        trace_file("Save read failed: ", file_name);
        out.result = SaveResult::read_failed;
        return;
    }
    out.size = size;
    out.data = entry_state.filebuf;
    const uint8_t *file = entry_state.filebuf;
    if (!wg17_save_name(file, size, name, name_capacity, &out.header)) {
        ++identity_state.save_fail;
        trace_file("Save header rejected: ", file_name);
        out.result = SaveResult::header_rejected;
        return;
    }
    // A shared name cannot tell which save is meant, so the first entry loses its id and the
    // newcomer is not added. A third save of that name finds the same entry again.
    if (RegistryEntry *first = find_entry(name)) {
        ++identity_state.duplicate_names;
        first->palette_id = 0;
        first->ambiguous = 1;
        out.result = SaveResult::duplicate;
        out.entry = uint32_t(first - identity_state.registry);
        return;
    }
    if (identity_state.registry_count == registry_capacity) {
        ++identity_state.cache_full;
        out.result = SaveResult::registry_full;
        return;
    }
    out.entry = identity_state.registry_count;
    RegistryEntry &entry = identity_state.registry[identity_state.registry_count++];
    entry = {};
    std::strcpy(entry.name, name);
    // Low byte first: bytes 0x34, 0x12 give 0x1234.
    entry.save_word = uint16_t(file[0] | file[1] << 8);
    read_palette_section(entry, file, size, out);
    out.palette_name = entry.palette_name;
}

}  // namespace

void index_saves(SaveObserver observer, void *context) {
    char pattern[path_capacity];
    if (!path(pattern, saves_pattern)) return;
    Listing listing;
    if (!list_first(&listing, pattern)) {
        startup("No adopted saves found\r\n", 0);
        return;
    }
    do {
        // In a do-while, continue still evaluates the condition, so the listing moves on.
        if (listed_folder(&listing)) continue;
        char file_name[file_name_capacity] = "";
        char name[name_capacity] = "";
        SaveOutcome outcome{};
        outcome.file_name = file_name;
        outcome.name = name;
        outcome.palette_name = "";
        index_save(listing, outcome, file_name, name);
        // The names and data in the outcome live in this pass's locals and the shared buffer; an
        // observer must copy what it keeps.
        if (observer) observer(outcome, context);
    } while (list_next(&listing));
    list_end(&listing);
    if (identity_state.cache_full == 0) return;
    // A save left out may share its name with an indexed one, so no entry keeps its id once the
    // registry overflowed.
    for (uint32_t i = 0; i < identity_state.registry_count; ++i) identity_state.registry[i].palette_id = 0;
    startup("Save index exceeded limit; custom matching disabled\r\n", 0);
}
