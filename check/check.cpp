/*
 * Runs one pass over a game folder, with the module's own global state standing as it would before
 * start-up. run_check turns the folder into a full root path, clears that state and stops early
 * unless the game build can be checked. The section checks then run in a fixed order, sharing one
 * CheckContext and adding to one Findings. The summary comes after them because it reads the
 * counts they leave behind, and the optional pictures come last. The remaining functions are
 * helpers for paths, whole-file reads and folder listings.
 */
#include "check.h"

#include <windows.h>

#include <cstring>

#include "clothing/clothing_state.h"
#include "entry/entry_state.h"
#include "entry/file_names.h"
#include "entry/path_text.h"
#include "entry/trace_log.h"
#include "palettes/identity_state.h"
#include "palettes/palette_table.h"
#include "palettes/section_palette.h"
#include "palettes/toy_state.h"

namespace {

// The module's state that the checks run through, as the module has it before start-up.
// The trace paths stay empty, so that nothing the module's readers trace is written.
void reset_module_state(const std::string &root) {
    entry_state = {};
    trace_log_state = {};
    palette_state = {};
    identity_state = {};
    toy_state = {};
    clothing_state = {};
    // The extra byte is the terminator. run_check has already turned away any root of
    // path_capacity bytes or more.
    std::memcpy(entry_state.root, root.c_str(), root.size() + 1);
}

// The full form of the folder, with its separator; empty when it cannot be had.
std::string full_folder(const std::string &folder) {
    wchar_t wide[wide_path_capacity];
    // An empty option means the current folder.
    if (!wide_path(folder.empty() ? "." : folder.c_str(), wide)) return "";
    // Back from the long form to the path a player typed: drop "\\?\" (and turn "\\?\UNC\"
    // back into "\\").
    std::wstring path = wide;
    // The UNC form is tested first because the shorter prefix matches it too. With
    // "\\?\UNC\server\share", dropping 8 characters and putting "\\" in front gives
    // "\\server\share"; the second branch would leave "UNC\server\share".
    if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) path = L"\\\\" + path.substr(8);
    else if (path.rfind(L"\\\\?\\", 0) == 0) path = path.substr(4);
    // Callers append file names straight to the root, so it must end in a separator.
    if (path.empty() || path.back() != L'\\') path += L'\\';
    // Room for any path the system gives, so that one too long for the module is said to be.
    std::string out(3 * path.size() + 1, '\0');
    // One UTF-16 unit needs at most 3 bytes in UTF-8 (a surrogate pair takes 4 for its two units),
    // so 10 units get 31 bytes with the terminator.
    const int32_t n = wgpath_from_wide(reinterpret_cast<const uint16_t *>(path.c_str()), uint32_t(path.size()),
                                       out.data(), uint32_t(out.size()));
    if (n < 0) return "";
    out.resize(size_t(n));
    return out;
}

bool is_folder(const std::string &folder) {
    wchar_t wide[wide_path_capacity];
    if (!wide_path(folder.c_str(), wide)) return false;
    const DWORD attributes = GetFileAttributesW(wide);
    // INVALID_FILE_ATTRIBUTES has all its bits set, the directory bit too, so without the first
    // test a missing path would pass as a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void summarise(const CheckContext &c, Findings &f) {
    // Taken before the summary's own lines are added, so the totals cover the sections alone.
    const uint32_t problems = f.problems, notes = f.notes;
    std::string detail = problems == 0 ? "everything that names a palette will show it"
                                       : std::to_string(problems) + (problems == 1 ? " finding" : " findings") +
                                             " where something will not show its palette, or the module stays out";
    if (notes) detail += "; " + std::to_string(notes) + (notes == 1 ? " note" : " notes");
    add_finding(f, "summary", "folder", problems ? Severity::problem : Severity::ok, problems ? "problems" : "clean",
                detail, "", 0, problems ? "problems" : "clean");
    // By now the count includes the ids the toy and garment checks handed out, while
    // c.baby_palettes holds the start-up share. A full table is only a note here.
    const uint32_t all = palette_state.palette_count;
    const bool full = all == palette_slots;
    add_finding(f, "summary", "palette ids", full ? Severity::note : Severity::ok, full ? "full" : "used",
                std::to_string(c.baby_palettes) + " of " + std::to_string(palette_slots) +
                    " go to babies at start-up, " + std::to_string(all) +
                    " once every toy and garment here has been drawn; toys and garments take theirs in the "
                    "order the game first draws them (in folder order above)" +
                    (full ? ", and the table is full" : ""),
                "", 0, full ? "table-full" : "ids-used");
}

}  // namespace

Reason drawn_palette_failure(const CheckContext &c, const PaletteAdd &add, const std::string &name) {
    Reason why = palette_add_reason(add, name, listed_as(c.root + "Resource\\Palettes\\" + name + ".bmp"));
    if (add.result == PaletteAddResult::table_full)
        why.text += " (ids are given as toys and garments are first drawn: which of them get none depends on that order)";
    return why;
}

// The contents count only when this returns true: after a failed or short read the vector may
// already have its full size.
bool read_whole(const std::string &file, std::vector<uint8_t> &bytes) {
    bytes.clear();
    const HANDLE h = open_file(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               OPEN_EXISTING);
    if (h == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size;
    // The limit of 1 GiB also keeps the size within the DWORD that ReadFile takes.
    bool ok = GetFileSizeEx(h, &size) && size.QuadPart < 0x40000000;
    if (ok) {
        bytes.resize(size_t(size.QuadPart));
        DWORD got = 0;
        // An empty file succeeds without a read.
        ok = bytes.empty() || (ReadFile(h, bytes.data(), DWORD(bytes.size()), &got, nullptr) && got == bytes.size());
    }
    CloseHandle(h);
    return ok;
}

bool names_palette(const std::string &file) {
    std::vector<uint8_t> bytes;
    char name[palette_name_capacity];
    if (!read_whole(file, bytes)) return true;
    return bytes.size() <= 0xFFFFFFFFu &&
           pb_read_palette_name(bytes.data(), uint32_t(bytes.size()), name, palette_name_capacity) != 0;
}

Listed listed_as(const std::string &path) {
    Listing listing;
    if (!list_first(&listing, path.c_str())) return Listed::absent;
    // Read before list_end, while the listing still holds the entry.
    const Listed found = listed_folder(&listing) ? Listed::folder : Listed::file;
    list_end(&listing);
    return found;
}

std::vector<ListedFile> list_files(const std::string &pattern) {
    std::vector<ListedFile> names;
    Listing listing;
    if (!list_first(&listing, pattern.c_str())) return names;
    // list_first has already delivered an entry, so the body runs before list_next. The continue
    // below jumps to the loop condition and so still moves on to the next entry.
    do {
        char name[path_capacity];
        if (!listed_name(&listing, name, sizeof name) || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        // The high half is widened before the shift; high 1 and low 5 give 4294967301.
        names.push_back({name, uint64_t(listing.found.nFileSizeHigh) << 32 | listing.found.nFileSizeLow,
                         listed_folder(&listing) != 0});
    } while (list_next(&listing));
    list_end(&listing);
    return names;
}

void add_folder_finding(Findings &f, const char *section, const std::string &name, const std::string &what) {
    add_finding(f, section, name, Severity::note, "folder", "a folder, not a file: " + what, "", 0, "folder");
}

int run_check(const CheckOptions &options, Findings &f) {
    f = {};
    CheckContext c{};
    c.root = full_folder(options.folder);
    // This must come before reset_module_state, which copies the root with its terminator: the
    // longest root let through has path_capacity - 1 bytes. An empty root, meaning the path could
    // not be resolved, falls to the next test.
    if (c.root.size() >= path_capacity) {
        add_finding(f, "game", options.folder, Severity::problem, "unreadable",
                    "its path is " + too_long_text() + ", more than the module can use", "", 0, "path-too-long");
        return check_no_game;
    }
    if (c.root.empty() || !is_folder(c.root)) {
        add_finding(f, "game", options.folder, Severity::problem, "unreadable",
                    "the folder does not exist or cannot be read", "", 0, "folder-unreadable");
        return check_no_game;
    }
    reset_module_state(c.root);
    if (!check_game_build(c, f)) {
        // The general finding is added only when the build check has not already given its own
        // reason.
        if (f.list.empty())
            add_finding(f, "game", "Wigglings.exe", Severity::problem, "missing",
                        "not a game folder: it holds no readable Wigglings.exe", "", 0, "no-game");
        return check_no_game;
    }
    check_companion(c, f);
    check_palette_files(c, f);
    // Saves go before toys and garments because babies take their palette ids at start-up and the
    // others only when first drawn, all from one table.
    check_saves(c, f);
    check_toys(c, f);
    check_garments(c, f);
    summarise(c, f);
    // Reading the count after the summary is harmless: the summary adds a problem only when there
    // already was one.
    const int status = f.problems ? check_problems : check_clean;
    if (options.pictures.empty()) return status;
    const Pictures p = write_pictures(c, options.pictures);
    // With no usable palettes and the folder in place, 0 of 0 written counts as success.
    const bool failed = !p.folder_made || p.written != p.usable;
    const std::string detail = !p.folder_made ? options.pictures + " cannot be made: " + p.why
                               : failed ? std::to_string(p.usable - p.written) + " of " + std::to_string(p.usable) +
                                              " could not be written into " + options.pictures
                                        : std::to_string(p.written) + " in " + options.pictures;
    // After the summary, which they are no part of: pictures are no finding about the folder.
    add_finding(f, "summary", "pictures", failed ? Severity::problem : Severity::ok, failed ? "not written" : "written",
                detail, "", 0, !p.folder_made ? "pictures-folder" : failed ? "pictures-unwritten" : "pictures-written");
    if (!failed) return status;
    // A picture failure replaces the folder's own status, even check_problems. Its exit value
    // equals check_no_game, so the text here tells what failed.
    f.failure = "the palette pictures: " + detail;
    return check_failed;
}
