// Files named in UTF-8, opened and listed through the system's wide calls in the long-path
// form, so that every path of up to 767 bytes works whatever its characters; and module
// file names, which the system gives in UTF-16, in UTF-8.
#pragma once
#include <windows.h>
#include <cstdint>

// Paths are UTF-8; a path that is no UTF-8 text is read in the ANSI code page, as names
// the game keeps in its memory are.

// `name`, a name the game keeps (UTF-8, or else text of the ANSI code page), as UTF-8 in
// `out` (capacity bytes), so that it can be joined with a UTF-8 folder. 1, or 0 with `out`
// empty.
int game_name_utf8(const char *name, char *out, uint32_t capacity);

// The long form of `file` (made full, in UTF-16) in `out`, of wide_path_capacity units; 1
// or 0 when the name cannot be converted or does not fit.
constexpr uint32_t wide_path_capacity = 2 * 768 + 8;
int wide_path(const char *file, wchar_t *out);

// CreateFileW on the long form of `file`; INVALID_HANDLE_VALUE when the name cannot be
// converted or the open fails. Attributes are normal; no security attributes, no template.
HANDLE open_file(const char *file, DWORD access, DWORD share, DWORD disposition);

// The full file name of `module` (null: the executable) in UTF-8 in `out` (path_capacity
// bytes). Its length, or 0 with `out` empty when it cannot be had in full.
uint32_t module_file_name(HMODULE module, char *out);

// A name as UTF-8 text, for the trace and the log: converted into `out` (capacity bytes)
// by game_name_utf8 and returned; a name that cannot be converted or does not fit comes
// back as it is, and its printable form then marks what cannot be shown.
constexpr uint32_t name_utf8_capacity = 3 * 767 + 1;   // each ANSI byte gives 3 bytes at most
const char *name_utf8(const char *name, char *out, uint32_t capacity);

// One folder listing in progress. Start it with list_first; end it with list_end once
// list_first gave 1.
struct Listing {
    HANDLE handle;
    WIN32_FIND_DATAW found;
};

// Lists the files that `pattern` (a UTF-8 path whose last part may hold wildcards)
// matches: 1 with the first entry, 0 when nothing matches or the folder is missing.
int list_first(Listing *listing, const char *pattern);
// 1 with the next entry, 0 when there is none.
int list_next(Listing *listing);
void list_end(Listing *listing);

// The current entry: whether it is a folder, the length of its name in UTF-16 units, and
// its name in UTF-8 (1 when it fits in `capacity` bytes, else 0 with `out` empty).
int listed_folder(const Listing *listing);
uint32_t listed_length(const Listing *listing);
int listed_name(const Listing *listing, char *out, uint32_t capacity);
