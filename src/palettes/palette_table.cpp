// The palette table and the two file readers: whole files into the transient buffer,
// and palette bitmaps, of which only the header and colour table are read.
#include <windows.h>
#include "palettes/palette_table.h"
#include "entry/entry_state.h"
#include "entry/file_names.h"
#include "entry/trace_log.h"

// Static storage starts zeroed, so no ids are handed out at first. The stock palette must be
// filled in before bitmaps are read or slots reserved, because both take colours from it.
PaletteState palette_state;

namespace {

constexpr uint32_t bitmap_prefix = palette_bitmap_prefix;
constexpr uint32_t min_bitmap = palette_bitmap_smallest;
constexpr char palettes_folder[] = "Resource\\Palettes\\";

// Size of an open file; refused when it does not fit in 32 bits or cannot be queried.
bool size_of(HANDLE file, uint32_t *size) {
    DWORD high = 0;
    SetLastError(NO_ERROR);
    const DWORD low = GetFileSize(file, &high);
    // 0xFFFFFFFF is also a valid low half of a size, so only the last error tells a failure from a
    // real value. That is why it is cleared before the call.
    if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return false;
    if (high != 0) return false;
    *size = low;
    return true;
}

bool read_exactly(HANDLE file, void *buffer, uint32_t length) {
    DWORD got = 0;
    // ReadFile also succeeds when the file ends early, so the byte count has to be compared too.
    return ReadFile(file, buffer, length, &got, nullptr) && got == length;
}

// Needs entry_state.filebuf to be allocated by the caller. The size is checked before the read
// because the buffer holds only filebuf_size bytes.
LoadFailure read_whole(HANDLE file, uint32_t *size) {
    if (!size_of(file, size)) return LoadFailure::no_size;
    const LoadFailure fits = load_size(*size);
    if (fits != LoadFailure::none) return fits;
    return read_exactly(file, entry_state.filebuf, *size) ? LoadFailure::none : LoadFailure::read_short;
}

// Indexed by the numeric value of BitmapResult, so the lines must stay in the order of that enum.
constexpr const char *bitmap_lines[] = {
    "Custom BMP color table loaded (no image pixels read)\r\n",   // loaded
    "Custom BMP could not be opened\r\n",                         // not_opened
    "Custom BMP header read failed\r\n",                          // header_unread
    "Custom BMP color table invalid\r\n",                         // table_invalid
};

}  // namespace

LoadFailure load_size(uint32_t size) {
    return size == 0 ? LoadFailure::empty : size > filebuf_size ? LoadFailure::too_big : LoadFailure::none;
}

uint32_t load(const char *file, LoadFailure *why) {
    LoadFailure failure = LoadFailure::not_opened;
    uint32_t size = 0;
    const HANDLE h = open_file(file, GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING);
    if (h != INVALID_HANDLE_VALUE) {
        failure = read_whole(h, &size);
        CloseHandle(h);
    }
    if (why) *why = failure;
    // size can be nonzero after a failure, for example too_big, so it is returned only on success.
    // After read_short the buffer may hold part of the file.
    return failure == LoadFailure::none ? size : 0;
}

int read_palette_bitmap(const char *file, palette_t *dst, BitmapRead *read) {
    BitmapRead r{BitmapResult::not_opened, 0, {}, false};
    // Only read: an image editor may hold the file open for writing meanwhile.
    SetLastError(NO_ERROR);
    const HANDLE h = open_file(file, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    if (h == INVALID_HANDLE_VALUE) {
        // Taken straight after the failed open, before another call can replace the error code.
        const DWORD error = GetLastError();
        r.held = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
    } else {
        uint8_t prefix[bitmap_prefix];
        uint32_t request = 0;
        // size_of runs first and fills r.size, which stays 0 if the query fails. Files under 54
        // bytes are not read at all.
        bool ok = size_of(h, &r.size) && r.size >= min_bitmap;
        if (ok) {
            // A file of 5000 bytes is read up to 1294 bytes, one of 1000 bytes in full. The
            // decoder also gets the full file size, because the pixel offset may lie beyond the
            // prefix.
            request = r.size < bitmap_prefix ? r.size : bitmap_prefix;
            ok = read_exactly(h, prefix, request);
        }
        CloseHandle(h);
        // Covers a failed size query, a file that is too small and a short read; it is replaced
        // once the colour table has been examined.
        r.result = BitmapResult::header_unread;
        if (ok) {
            const bool usable = wg12_palette_from_bmp_prefix_count(dst, prefix, request, r.size,
                                                                   &palette_state.stock,
                                                                   &r.bmp) != 0;
            r.result = usable ? BitmapResult::loaded : BitmapResult::table_invalid;
        }
    }
    if (read) *read = r;
    return r.result == BitmapResult::loaded;
}

int load_palette_file(const char *file, palette_t *dst, BitmapRead *read) {
    // A local record is used so that the outcome can be traced even when the caller passes no
    // read.
    BitmapRead r;
    const int loaded = read_palette_bitmap(file, dst, &r);
    startup(bitmap_lines[uint32_t(r.result)], 0);
    if (r.held) startup_line("Custom BMP held open by another program: ", file);
    if (read) *read = r;
    return loaded;
}

uint8_t add_palette(const char *name, PaletteAdd *why) {
    PaletteAdd add{PaletteAddResult::table_full, {}};
    uint8_t id = 0;
    char relative[path_capacity];
    char full[path_capacity];
    if (palette_state.palette_count >= palette_slots) {
        add.result = PaletteAddResult::table_full;
    } else if (!join(relative, palettes_folder, name, ".bmp") || !path(full, relative)) {
        add.result = PaletteAddResult::path_too_long;
    } else {
        // The bitmap is decoded straight into the first slot not yet counted. The count moves only
        // on success, so a refused bitmap leaves the slot for the next call. Ids start at 1
        // because 0 means failure; adding the same name twice takes two slots.
        const uint32_t slot = palette_state.palette_count + 1;
        add.result = load_palette_file(full, &palette_state.palettes[slot], &add.bitmap)
                         ? PaletteAddResult::added
                         : PaletteAddResult::bitmap_refused;
        if (add.result == PaletteAddResult::added) {
            palette_state.palette_count = slot;
            id = uint8_t(slot);
        }
    }
    if (why) *why = add;
    return id;
}

uint8_t reserve_palettes(uint32_t count) {
    if (count == 0 || palette_state.palette_count + count > palette_slots) return 0;
    const uint32_t first = palette_state.palette_count + 1;
    // Each slot gets its own copy of the stock colours as they are now. With 78 slots in use, a
    // request for 2 fills slots 79 and 80 and returns 79.
    for (uint32_t k = 0; k < count; ++k) palette_state.palettes[first + k] = palette_state.stock;
    palette_state.palette_count += count;
    return uint8_t(first);
}

int read_stock_palette(HMODULE module, palette_t *stock, StockRead *read) {
    const HRSRC found = FindResourceA(module, "PALETTE", "BMP");
    if (!found) {
        if (read) *read = {StockResult::no_resource, {}, 0};
        return 0;
    }
    const DWORD size = SizeofResource(module, found);
    const HGLOBAL loaded = LoadResource(module, found);
    // A resource that was found but not loaded is passed on as null, which wg12_stock_palette
    // reports in *read.
    const void *image = loaded ? LockResource(loaded) : nullptr;
    return wg12_stock_palette(static_cast<const uint8_t *>(image), size, stock, read);
}
