#include "entry/file_names.h"

#include <cwchar>

#include "entry/path_text.h"
#include "entry/trace_log.h"
#include "os/os_layer.h"

static_assert(sizeof(wchar_t) == sizeof(uint16_t), "the system's wide characters are UTF-16 units");

namespace {

// Room for a path of path_capacity bytes as UTF-16, made full (a relative path gains the
// current folder) and put in the long form.
constexpr uint32_t wide_capacity = wide_path_capacity;
static_assert(wide_capacity == 2 * path_capacity + 8, "room for any path the module keeps");

uint16_t *units(wchar_t *text) { return reinterpret_cast<uint16_t *>(text); }
const uint16_t *units(const wchar_t *text) { return reinterpret_cast<const uint16_t *>(text); }

// Text of the ANSI code page as UTF-16 with its terminator: the units without it, or -1.
int32_t ansi_to_wide(const char *text, uint16_t *out, uint32_t capacity) {
    const int n = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text, -1,
                                      reinterpret_cast<wchar_t *>(out), int(capacity));
    return n > 0 ? int32_t(n - 1) : -1;
}

// A path as UTF-16: UTF-8, or else text of the ANSI code page (names the game keeps in its
// memory are).
int to_wide(const char *file, wchar_t *out) {
    if (wgpath_to_wide(file, units(out), wide_capacity) >= 0) return 1;
    return ansi_to_wide(file, units(out), wide_capacity) >= 0;
}

// The long form of a path: converted, made full (which also turns '/' into '\' and
// resolves "." and ".."; the long form takes every name literally) and prefixed.
int long_name(const char *file, wchar_t *out) {
    wchar_t wide[wide_capacity];
    wchar_t full[wide_capacity];
    if (file == nullptr || file[0] == '\0' || !to_wide(file, wide)) return 0;
    const DWORD length = GetFullPathNameW(wide, wide_capacity, full, nullptr);
    if (length == 0 || length >= wide_capacity) return 0;
    return wgpath_long_form(units(full), length, units(out), wide_capacity) > 0;
}

}  // namespace

int wide_path(const char *file, wchar_t *out) { return long_name(file, out); }

int game_name_utf8(const char *name, char *out, uint32_t capacity) {
    return wgpath_name_utf8(name, ansi_to_wide, out, capacity) >= 0;
}

HANDLE open_file(const char *file, DWORD access, DWORD share, DWORD disposition) {
    wchar_t name[wide_capacity];
    if (!long_name(file, name)) return INVALID_HANDLE_VALUE;
    return CreateFileW(name, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

uint32_t module_file_name(HMODULE module, char *out) {
    wchar_t wide[path_capacity];
    out[0] = '\0';
    // A name of path_capacity units or more would not fit in path_capacity bytes either.
    const DWORD length = os.get_module_file_name(module, wide, path_capacity);
    if (length == 0 || length >= path_capacity) return 0;
    const int32_t bytes = wgpath_from_wide(units(wide), length, out, path_capacity);
    if (bytes <= 0) {
        out[0] = '\0';
        return 0;
    }
    return uint32_t(bytes);
}

const char *name_utf8(const char *name, char *out, uint32_t capacity) {
    return name != nullptr && game_name_utf8(name, out, capacity) ? out : name;
}

int list_first(Listing *listing, const char *pattern) {
    wchar_t name[wide_capacity];
    listing->handle = INVALID_HANDLE_VALUE;
    if (!long_name(pattern, name)) return 0;
    listing->handle = FindFirstFileW(name, &listing->found);
    return listing->handle != INVALID_HANDLE_VALUE;
}

int list_next(Listing *listing) { return FindNextFileW(listing->handle, &listing->found) != 0; }

void list_end(Listing *listing) {
    if (listing->handle != INVALID_HANDLE_VALUE) FindClose(listing->handle);
    listing->handle = INVALID_HANDLE_VALUE;
}

int listed_folder(const Listing *listing) {
    return (listing->found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

uint32_t listed_length(const Listing *listing) {
    return uint32_t(std::wcslen(listing->found.cFileName));
}

int listed_name(const Listing *listing, char *out, uint32_t capacity) {
    if (capacity == 0) return 0;
    if (wgpath_from_wide(units(listing->found.cFileName), listed_length(listing), out, capacity) < 0) {
        out[0] = '\0';
        return 0;
    }
    return 1;
}
