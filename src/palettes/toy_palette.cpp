#include "palettes/toy_palette.h"

#include <windows.h>

#include <cstring>

#include "entry/entry_state.h"
#include "entry/file_names.h"
#include "entry/trace_log.h"
#include "os/os_layer.h"
#include "palettes/baby_names.h"
#include "palettes/palette_table.h"
#include "palettes/section_palette.h"
#include "palettes/toy_state.h"

namespace {

constexpr char toy_folder[] = "Resource\\Toyz\\";
constexpr uint32_t name_capacity = 80;
constexpr uint32_t longest_sidecar = toy_sidecar_capacity;

// Full file name of the module holding key, when it is some module other than the game
// executable and this one.
bool module_of(uint32_t key, char *file_name, HMODULE *module) {
    if (key == 0) return false;
    if (!os.get_module_handle_ex(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                     GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                 reinterpret_cast<LPCSTR>(uintptr_t(key)), module))
        return false;
    if (*module == GetModuleHandleA(nullptr) || *module == entry_state.module) return false;
    return module_file_name(*module, file_name) != 0;
}

ToyEntry *find_toy(const char *file_name) {
    for (uint32_t i = 0; i < toy_state.toy_count; ++i)
        if (wg17_name_equal(toy_state.toy_cache[i].path, file_name)) return &toy_state.toy_cache[i];
    return nullptr;
}

// The section reader on a sidecar file: -1 unless it holds 1..512 bytes that all read.
int read_sidecar(HANDLE file, char *palette_name, ToyOutcome &out) {
    DWORD high = 0;
    const DWORD size = GetFileSize(file, &high);
    out.sidecar_size = high != 0 ? 0xFFFFFFFF : size;
    if (high != 0 || size == 0 || size > longest_sidecar) return -1;
    uint8_t text[longest_sidecar];
    DWORD got = 0;
    if (!ReadFile(file, text, size, &got, nullptr) || got != size) return -1;
    out.sidecar_read = true;
    return pb_read_palette_detail(text, size, palette_name, name_capacity, &out.section);
}

// 1 when its folder lists an entry of that name: a file, a folder or (Windows lists them;
// Wine does not) a dangling link. Its attributes, which the system reads without following
// a link, answer first; only an error other than "not found" is left to a listing.
bool listed(const char *file) {
    wchar_t wide[wide_path_capacity];
    if (wide_path(file, wide)) {
        if (GetFileAttributesW(wide) != INVALID_FILE_ATTRIBUTES) return true;
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return false;
    }
    Listing listing;
    if (!list_first(&listing, file)) return false;
    list_end(&listing);
    return true;
}

// 1 when a sidecar opened (its result is then in out.sections), 0 when there is none or it
// cannot be opened; the second is traced, since the player put a sidecar there.
int sidecar(const char *folder, const char *file_name, char *palette_name, ToyOutcome &out) {
    char relative[path_capacity];
    char full[path_capacity];
    if (!wg22_toy_sidecar(folder, file_name, relative, path_capacity) || !path(full, relative))
        return 0;
    const HANDLE file = open_file(full, GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  OPEN_EXISTING);
    if (file == INVALID_HANDLE_VALUE) {
        out.sidecar_unopened = listed(full);
        if (out.sidecar_unopened) startup_line("Toy sidecar could not be opened: ", full);
        return 0;
    }
    ++toy_state.toy_sidecar_reads;
    out.sections = read_sidecar(file, palette_name, out);
    CloseHandle(file);
    if (out.sections != 1) startup_line("Toy sidecar rejected: ", full);
    return 1;
}

int find_in_module(const void *context, const uint8_t **text, uint32_t *size) {
    const HMODULE module = *static_cast<const HMODULE *>(context);
    const HRSRC found = FindResourceA(module, "PALETTE", "TXT");
    if (!found) return 0;
    *size = SizeofResource(module, found);
    const HGLOBAL loaded = LoadResource(module, found);
    *text = static_cast<const uint8_t *>(loaded ? LockResource(loaded) : nullptr);
    return 1;
}

// 1 when the toy has a "PALETTE" resource of type "TXT" (its result is then in
// out.sections).
uint32_t load_file(const void *, const char *file, LoadFailure *why) { return load(file, why); }

int resource(const ToyAccess &access, char *palette_name, ToyOutcome &out) {
    const uint8_t *text = nullptr;
    if (!access.find_resource(access.context, &text, &out.resource_size)) return 0;
    out.resource_locked = text != nullptr;
    out.sections = wg20_toy_resource(text, out.resource_size, palette_name, name_capacity, &out.section);
    return 1;
}

// The marker section at the end of the toy file: 1 when the file was read (its result is
// then in out.sections), 0 when it was not, -1 when the file buffer could not be allocated.
int marker(const ToyAccess &access, const char *file_name, char *palette_name, ToyOutcome &out) {
    entry_state.filebuf = static_cast<uint8_t *>(
        os.virtual_alloc(nullptr, filebuf_size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    if (!entry_state.filebuf) return -1;
    const uint32_t size = access.read_file(access.context, file_name, &out.load);
    if (size)
        out.sections = wg20_toy_metadata_detail(entry_state.filebuf, size, palette_name,
                                                name_capacity, &out.marker);
    os.virtual_free(entry_state.filebuf, 0, MEM_RELEASE);
    entry_state.filebuf = nullptr;
    return size ? 1 : 0;
}

uint32_t refuse(ToyOutcome &out, ToyResult result) {
    ++toy_state.toy_reject;
    out.result = result;
    return 0;
}

uint32_t load_toy_palette(ToyEntry &toy, ToyOutcome &out) {
    const uint8_t slot = add_palette(out.palette_name, &out.palette);
    if (slot == 0) {
        ++toy_state.toy_palette_fail;
        startup_line("Toy palette failed: ", out.palette_name);
        return refuse(out, ToyResult::palette_failed);
    }
    ++toy_state.toy_custom;
    toy.palette_id = slot;
    if (out.source == ToySource::sidecar) ++toy_state.toy_sidecar_custom;
    startup_line("Custom toy: ", toy.path, " => ", out.palette_name);
    out.result = ToyResult::custom;
    out.palette_id = slot;
    return slot;
}

constexpr ToyResult rejected_by[] = {ToyResult::no_section, ToyResult::sidecar_rejected,
                                     ToyResult::resource_rejected, ToyResult::marker_rejected};

// Looks for the palette of a toy seen for the first time, in the order sidecar, resource,
// marker section.
uint32_t first_sight(ToyEntry &toy, const ToyAccess &access, const char *folder, ToyOutcome &out) {
    char *palette_name = out.palette_name;
    if (sidecar(folder, toy.path, palette_name, out)) {
        out.source = ToySource::sidecar;
        if (out.sections != 1) {
            ++toy_state.toy_bad_metadata;
            return refuse(out, ToyResult::sidecar_rejected);
        }
    } else if (resource(access, palette_name, out)) {
        out.source = ToySource::resource;
    } else {
        const int read = marker(access, toy.path, palette_name, out);
        if (read < 0) return refuse(out, ToyResult::no_buffer);
        if (read == 0) {
            ++toy_state.toy_file_fail;
            startup_line("Toy file not read: ", toy.path);
            return refuse(out, ToyResult::file_not_read);
        }
        out.source = ToySource::marker;
    }
    ++toy_state.toy_reads;
    if (out.sections == 1) return load_toy_palette(toy, out);
    if (out.sections < 0) {
        ++toy_state.toy_bad_metadata;
        return refuse(out, rejected_by[uint32_t(out.source)]);
    }
    out.result = ToyResult::no_section;
    return 0;
}

}  // namespace

uint32_t resolve_toy(uint32_t key) {
    char file_name[path_capacity];
    HMODULE module = nullptr;
    if (!module_of(key, file_name, &module)) return 0;
    return resolve_toy_file(file_name, module_access(&module), nullptr);
}

ToyAccess module_access(const HMODULE *module) { return {find_in_module, load_file, module}; }

uint32_t resolve_toy_file(const char *file_name, const ToyAccess &access, ToyOutcome *outcome) {
    ToyOutcome scratch;
    ToyOutcome &out = outcome ? *outcome : scratch;
    out = {};
    out.result = ToyResult::not_a_toy;
    char folder[path_capacity];
    if (!path(folder, toy_folder) || !wg20_toy_path(folder, file_name)) return 0;
    ++toy_state.toy_module_matches;
    if (const ToyEntry *known = find_toy(file_name)) {
        out.result = ToyResult::known;
        out.palette_id = known->palette_id;
        return known->palette_id;
    }
    if (toy_state.toy_count == toy_capacity) return refuse(out, ToyResult::cache_full);
    ToyEntry &toy = toy_state.toy_cache[toy_state.toy_count++];
    std::memcpy(toy.path, file_name, std::strlen(file_name) + 1);
    toy.palette_id = 0;
    return first_sight(toy, access, folder, out);
}
