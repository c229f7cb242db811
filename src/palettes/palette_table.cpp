// The palette table and the two file readers: whole files into the transient buffer,
// and palette bitmaps, of which only the header and colour table are read.
#include <windows.h>
#include "palettes/palette_table.h"
#include "entry/entry_state.h"
#include "entry/file_names.h"
#include "entry/trace_log.h"

PaletteState palette_state;

namespace {

// 14-byte file header + the largest accepted info header + a full colour table.
constexpr uint32_t bitmap_prefix = 14 + 256 + 256 * 4;
constexpr uint32_t min_bitmap = 54;
constexpr char palettes_folder[] = "Resource\\Palettes\\";

// Size of an open file; refused when it does not fit in 32 bits or cannot be queried.
bool size_of(HANDLE file, uint32_t *size) {
    DWORD high = 0;
    SetLastError(NO_ERROR);
    const DWORD low = GetFileSize(file, &high);
    if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return false;
    if (high != 0) return false;
    *size = low;
    return true;
}

bool read_exactly(HANDLE file, void *buffer, uint32_t length) {
    DWORD got = 0;
    return ReadFile(file, buffer, length, &got, nullptr) && got == length;
}

}  // namespace

uint32_t load(const char *file) {
    const HANDLE h = open_file(file, GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING);
    if (h == INVALID_HANDLE_VALUE) return 0;
    uint32_t size = 0;
    const bool ok = size_of(h, &size) && size != 0 && size <= filebuf_size &&
                    read_exactly(h, entry_state.filebuf, size);
    CloseHandle(h);
    return ok ? size : 0;
}

int load_palette_file(const char *file, palette_t *dst) {
    const HANDLE h = open_file(file, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    if (h == INVALID_HANDLE_VALUE) {
        startup("Custom BMP could not be opened\r\n", 0);
        return 0;
    }
    uint8_t prefix[bitmap_prefix];
    uint32_t size = 0;
    uint32_t request = 0;
    bool ok = size_of(h, &size) && size >= min_bitmap;
    if (ok) {
        request = size < bitmap_prefix ? size : bitmap_prefix;
        ok = read_exactly(h, prefix, request);
    }
    CloseHandle(h);
    if (!ok) {
        startup("Custom BMP header read failed\r\n", 0);
        return 0;
    }
    if (wg12_palette_from_bmp_prefix_count(dst, prefix, request, size, &palette_state.stock) == 0) {
        startup("Custom BMP color table invalid\r\n", 0);
        return 0;
    }
    startup("Custom BMP color table loaded (no image pixels read)\r\n", 0);
    return 1;
}

uint8_t add_palette(const char *name) {
    if (palette_state.palette_count >= palette_slots) return 0;
    char relative[path_capacity];
    char full[path_capacity];
    if (!join(relative, palettes_folder, name, ".bmp") || !path(full, relative)) return 0;
    const uint32_t slot = palette_state.palette_count + 1;
    if (!load_palette_file(full, &palette_state.palettes[slot])) return 0;
    palette_state.palette_count = slot;
    return uint8_t(slot);
}

uint8_t reserve_palettes(uint32_t count) {
    if (count == 0 || palette_state.palette_count + count > palette_slots) return 0;
    const uint32_t first = palette_state.palette_count + 1;
    for (uint32_t k = 0; k < count; ++k) palette_state.palettes[first + k] = palette_state.stock;
    palette_state.palette_count += count;
    return uint8_t(first);
}
