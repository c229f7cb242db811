/*
 * Carries out a parsed command: it makes a palette bitmap, assigns or removes a palette name, or
 * draws a preview. palette_run parses the arguments and dispatches to one function per verb. Each
 * of these checks its inputs, builds the complete new bytes in memory and only then hands them to
 * commit_edit, so most refusals come before the target file is touched. Helpers return an exit
 * status where 0 means go on, and a caller passes any other status straight up. Run carries the
 * output and error texts through all of them.
 */
#include "commands.h"

#include <cstdio>

#include "command_line.h"
#include "file_edit.h"
#include "formats.h"
#include "palette_bitmap.h"
#include "palette_names.h"
#include "preview.h"
#include "section_edit.h"
#include "stock.h"
#include "targets.h"
#include "tool_files.h"
#include "version.h"

namespace {

constexpr char tool_name[] = "Chromaweavers-palette";
// Relative to the game folder and ending in a backslash, so that bitmap_of can append the name
// directly.
constexpr char palettes_folder[] = "Resource\\Palettes\\";
constexpr uint32_t module_path_limit = 767;   // the longest path the module opens

// Refers to the strings of palette_run's caller, so a Run must not outlive that call.
struct Run {
    std::string &out;
    std::string &error;
};

// Returns a nonzero status, which is what makes "if (int s = ...) return s;" stop a command at the
// first refusal.
int refused(Run &run, const std::string &why) {
    run.error = why;
    return exit_refused;
}

// Sets the final message and returns 0. Only the end of a command calls it; a helper that merely
// succeeds returns exit_done and leaves out alone.
int done(Run &run, const std::string &what) {
    run.out = what + "\n";
    return exit_done;
}

// The result serves both as the path under the game folder and as the name shown in messages.
std::string bitmap_of(const std::string &name) { return palettes_folder + name + ".bmp"; }

// The game folder in full, and the game's palette from its Wigglings.exe.
int open_game(Run &run, const std::string &given, std::string *game, palette_t *stock) {
    // An empty folder means the current one; the messages then show it as ".".
    const std::string folder = given.empty() ? "." : given;
    *game = tool_files.full_path(folder);
    if (game->empty() || !tool_files.is_folder(*game)) return refused(run, "the game folder " + folder + " does not exist");
    std::vector<uint8_t> exe;
    // The executable is only read, so the last argument is false; read_own passes true for files
    // about to be changed.
    const ReadStatus s = tool_files.read(below(*game, "Wigglings.exe"), exe, false);
    if (s == ReadStatus::missing)
        return refused(run, folder + " holds no Wigglings.exe: run the tool in the game folder or name it with --game");
    if (s != ReadStatus::read) return refused(run, "Wigglings.exe in " + folder + " cannot be read");
    std::string why;
    // Without the game's own colours neither make nor preview can go on, since both start from
    // them, so an executable that yields no palette ends the command.
    if (!stock_from_executable(exe, stock, &why)) return refused(run, why + ": the module stays out of this game");
    return exit_done;
}

// Runs before the name becomes part of any path.
int check_name(Run &run, const std::string &name) {
    std::string why;
    return check_palette_name(name, &why) ? exit_done : refused(run, "\"" + name + "\" is refused: " + why);
}

// Reads a file the tool is about to change, refusing one that another program has.
int read_own(Run &run, const std::string &file, const std::string &shown, std::vector<uint8_t> &bytes, bool *exists) {
    const ReadStatus s = tool_files.read(file, bytes, true);
    // A non-null exists means the file may be missing: the caller learns it from the flag and goes
    // on. With null, as edit_sections passes, a missing file is a refusal.
    if (exists) *exists = s == ReadStatus::read;
    if (s == ReadStatus::read || (s == ReadStatus::missing && exists)) return exit_done;
    if (s == ReadStatus::missing) return refused(run, shown + " does not exist");
    if (s == ReadStatus::locked)
        return refused(run, shown + " is in use by another program (open or locked); close it and try again; "
                                    "nothing changed");
    return refused(run, shown + " cannot be read and written; nothing changed");
}

std::string kept_note(const std::string &backup) {
    return backup.empty() ? "" : "; the old file is kept as " + file_part(backup);
}

// --- make ---------------------------------------------------------------------------------

struct BitmapCheck {
    // Both pointers borrow locals of make, which must live until its commit_edit call returns.
    const palette_t *stock;
    const palette_t *colours;
};

// Callback that make passes to commit_edit inside the FileEdit, with a BitmapCheck as its context.
// It decodes the bytes with module_palette and returns 1 only if exactly the intended colours come
// out; otherwise it returns 0, with the reason in *why unless why is null.
int bitmap_reads_back(const std::vector<uint8_t> &bytes, const void *context, std::string *why) {
    const auto &c = *static_cast<const BitmapCheck *>(context);
    palette_t got;
    BmpCheck check;
    if (!module_palette(bytes, *c.stock, &got, &check)) {
        if (why) *why = "the module's colour-table reader refuses it: " + bmp_check_text(check);
        return 0;
    }
    if (got != *c.colours) {
        if (why) *why = "the module's colour-table reader finds other colours in it";
        return 0;
    }
    return 1;
}

// Describes the adjustments for make's closing message. One range 10-245 with hue 30 and both
// factors 1 gives "the game's palette, 10-245 hue +30, saturation x1, lightness x1"; further
// ranges follow after a semicolon.
std::string adjustment_text(const Command &c) {
    if (c.adjustment_count == 0) return "the game's palette as it is";
    std::string text = "the game's palette";
    for (uint32_t k = 0; k < c.adjustment_count; ++k) {
        const Adjustment &a = c.adjustments[k];
        char part[160];
        std::snprintf(part, sizeof part, "%s %u-%u hue %+g, saturation x%g, lightness x%g", k ? ";" : ",", a.first,
                      a.last, a.hue, a.saturation, a.lightness);
        text += part;
    }
    return text;
}

// Builds the colours either from a palette file or by recolouring the game's palette, then writes
// them as a bitmap. All reading and computing comes before the first folder is made, so a bad
// name, game folder or source file leaves the disk as it was.
int make(Run &run, const Command &c) {
    std::string game;
    palette_t stock;
    if (int s = check_name(run, c.name)) return s;
    if (int s = open_game(run, c.game, &game, &stock)) return s;
    palette_t colours;
    std::string source;
    // parse_make refuses --from together with ranges or adjustments, so this branch has none to
    // apply.
    if (!c.from.empty()) {
        std::vector<uint8_t> bytes;
        const ReadStatus s = tool_files.read(c.from, bytes, false);
        if (s != ReadStatus::read)
            return refused(run, c.from + (s == ReadStatus::missing ? " does not exist" : " cannot be read"));
        FormatRead read;
        // The reader takes a 32-bit length. Without this test a size of 4294967296 would be cast
        // to 0.
        if (bytes.size() > 0xFFFFFFFFu ||
            !read_palette_file(bytes.data(), uint32_t(bytes.size()), c.from.c_str(), stock, colours, read))
            return refused(run, c.from + " cannot be used: " + format_fault_text(read));
        source = std::to_string(read.colours) + " colours of " + file_part(c.from);
    } else {
        // With no adjustments the stock palette is copied unchanged.
        colours = c.adjustment_count ? recolour_palette(stock, c.adjustments, c.adjustment_count) : stock;
        source = adjustment_text(c);
    }
    const std::string shown = bitmap_of(c.name);
    const std::string file = below(game, shown);
    // Measures the full path, game folder included, so the same name can fit in one folder and be
    // refused in a deeper one.
    if (file.size() > module_path_limit) return refused(run, shown + " would lie deeper than the module reaches");
    const std::string folder = below(game, "Resource\\Palettes");
    if (!tool_files.is_folder(folder)) {
        // This result is not tested, as Resource may exist already; the next call decides whether
        // the folder can be used.
        tool_files.make_folder(below(game, "Resource"));
        if (!tool_files.make_folder(folder)) return refused(run, "Resource\\Palettes cannot be made in the game folder");
    }
    // Comes before read_own, so without --force an existing bitmap is not even opened.
    if (tool_files.exists(file) && !c.force)
        return refused(run, shown + " exists; add --force to replace it (the old one is then kept as a backup)");
    std::vector<uint8_t> old;
    bool exists = false;
    // Passing exists lets a new bitmap through, while a file that is locked or unreadable still
    // ends the command.
    if (int s = read_own(run, file, shown, old, &exists)) return s;
    const BitmapCheck check{&stock, &colours};
    const FileEdit edit{file, shown, exists, palette_bitmap(colours), {bitmap_reads_back, &check}};
    std::string backup, why;
    if (!commit_edit(edit, &backup, &why)) return refused(run, why);
    return done(run, "Made " + shown + " from " + source + " (0-9 and 246-255 the game's)" + kept_note(backup));
}

// --- assign, unassign -------------------------------------------------------------------

struct SectionCheck {
    // The context of section_reads_back. The pointers borrow the original bytes and the name from
    // the editing function, which keeps both until commit_edit returns.
    TargetKind kind;
    const std::vector<uint8_t> *original;
    const std::string *name;
};

// Adapts edit_reads_back to the callback form of FileEdit, so commit_edit can apply the same test
// the editing functions ran on their bytes in memory.
int section_reads_back(const std::vector<uint8_t> &bytes, const void *context, std::string *why) {
    const auto &c = *static_cast<const SectionCheck *>(context);
    return edit_reads_back(c.kind, *c.original, bytes, *c.name, why);
}

// The target of assign and unassign, refusing what the module would not read.
int open_target(Run &run, const std::string &given, Target *t) {
    // The path is made absolute before classify_target, which fills the Target that the later
    // steps take the game folder and relative paths from.
    const std::string full = tool_files.full_path(given);
    if (full.empty() || !tool_files.exists(full)) return refused(run, given + " does not exist");
    std::string why;
    if (!classify_target(full, t, &why)) return refused(run, why);
    return exit_done;
}

// The palette bitmap an assign names must be one the module loads.
int usable_bitmap(Run &run, const Target &t, const std::string &name) {
    const std::string shown = bitmap_of(name);
    std::vector<uint8_t> bytes;
    // The game folder comes from the target, which is why assign needs no --game.
    const ReadStatus s = tool_files.read(below(t.game, shown), bytes, false);
    if (s == ReadStatus::missing)
        return refused(run, shown + " does not exist: make it first (" + tool_name + " make " + name + ")");
    if (s != ReadStatus::read) return refused(run, shown + " cannot be read");
    BmpCheck check;
    // Only the verdict matters here, so an empty palette stands in for the stock one and no
    // colours are asked for.
    if (!module_palette(bytes, palette_t{}, nullptr, &check))
        return refused(run, shown + " is not usable: " + bmp_check_text(check));
    return exit_done;
}

// Changes the palette name inside the file itself; an empty name means remove it. When the edit
// would change nothing, it reports success before commit_edit, so no backup is made.
int edit_sections(Run &run, const Target &t, const std::string &name) {
    const std::string file = below(t.game, t.relative);
    std::vector<uint8_t> original;
    if (int s = read_own(run, file, t.relative, original, nullptr)) return s;
    std::string why, baby;
    // Besides testing that the save can be read, this fetches the baby's name for the closing
    // message.
    if (t.kind == TargetKind::save && !save_baby_name(original, &baby, &why))
        return refused(run, "the module does not read " + t.relative + ": " + why);
    if (original.empty() || original.size() > module_file_limit)
        return refused(run, "the module does not read " + t.relative + ": it is empty or larger than 1 MiB");
    uint32_t count = 0;
    const std::vector<uint8_t> edited = name.empty() ? section_remove(original, &count) : section_assign(original, name, &count);
    // A removal is judged by the count of sections, an assignment by comparing bytes: naming the
    // same palette again yields identical bytes.
    if (name.empty() && count == 0) return done(run, t.relative + " names no palette; nothing changed");
    if (!name.empty() && edited == original) return done(run, t.relative + " names " + name + " already; nothing changed");
    // Tests the edit in memory first, so a result that does not read back is refused before
    // anything is written.
    if (!edit_reads_back(t.kind, original, edited, name, &why)) return refused(run, t.relative + ": " + why + "; nothing changed");
    const SectionCheck check{t.kind, &original, &name};
    const FileEdit edit{file, t.relative, true, edited, {section_reads_back, &check}};
    std::string backup;
    if (!commit_edit(edit, &backup, &why)) return refused(run, why);
    const std::string whose = t.kind == TargetKind::save ? " (baby " + baby + ")" : "";
    const std::string kept = "; the original is kept as " + file_part(backup);
    if (name.empty()) return done(run, "Took the palette away from " + t.relative + whose + kept);
    return done(run, "Assigned " + name + " to " + t.relative + whose + kept);
}

// Keeps a toy's palette in a separate file, t.edited, and leaves the toy alone. An empty name
// removes that file through commit_removal, which reports the name it is kept under.
int edit_sidecar(Run &run, const Target &t, const std::string &name) {
    const std::string file = below(t.game, t.edited);
    std::vector<uint8_t> old;
    bool exists = false;
    // A missing sidecar is normal here: assigning creates it, and removing has nothing to do.
    if (int s = read_own(run, file, t.edited, old, &exists)) return s;
    std::string backup, why;
    if (name.empty()) {
        if (!exists) return done(run, t.relative + " has no sidecar; nothing changed");
        if (!commit_removal(file, t.edited, &backup, &why)) return refused(run, why);
        return done(run, "Took the palette away from " + t.relative + ": " + t.edited + " is now " + file_part(backup));
    }
    // The sidecar is replaced as a whole, not merged. The name Rose gives "[Palette]", CR LF,
    // "Rose", CR LF: 17 bytes.
    const std::string text = "[Palette]\r\n" + name + "\r\n";
    const std::vector<uint8_t> bytes(text.begin(), text.end());
    // Compares exact bytes, so a sidecar naming the same palette with other line endings or extra
    // lines is rewritten.
    if (exists && old == bytes) return done(run, t.relative + " names " + name + " already; nothing changed");
    if (!edit_reads_back(TargetKind::toy, old, bytes, name, &why)) return refused(run, t.edited + ": " + why);
    const SectionCheck check{TargetKind::toy, &old, &name};
    const FileEdit edit{file, t.edited, exists, bytes, {section_reads_back, &check}};
    if (!commit_edit(edit, &backup, &why)) return refused(run, why);
    return done(run, "Assigned " + name + " to " + t.relative + " through " + t.edited +
                         " (a sidecar comes before a palette in the toy itself)" + kept_note(backup));
}

// Serves both verbs. The target is opened first because usable_bitmap needs its game folder.
// Removal skips the name and bitmap checks, so a palette can be taken away even after its bitmap
// is gone.
int assign(Run &run, const Command &c, bool remove) {
    Target t;
    if (int s = open_target(run, c.file, &t)) return s;
    if (!remove) {
        if (int s = check_name(run, c.name)) return s;
        if (int s = usable_bitmap(run, t, c.name)) return s;
    }
    // From here on an empty name is the mark for removal that edit_sidecar and edit_sections test.
    const std::string name = remove ? "" : c.name;
    if (t.kind == TargetKind::toy) {
        if (tool_files.is_folder(below(t.game, t.relative))) return refused(run, t.relative + " is a folder, not a toy");
        return edit_sidecar(run, t, name);
    }
    return edit_sections(run, t, name);
}

// --- preview ----------------------------------------------------------------------------

int preview(Run &run, const Command &c) {
    std::string game;
    palette_t stock;
    if (int s = check_name(run, c.name)) return s;
    if (int s = open_game(run, c.game, &game, &stock)) return s;
    const std::string shown = bitmap_of(c.name);
    std::vector<uint8_t> bytes;
    const ReadStatus s = tool_files.read(below(game, shown), bytes, false);
    if (s != ReadStatus::read) return refused(run, shown + (s == ReadStatus::missing ? " does not exist" : " cannot be read"));
    palette_t colours;
    BmpCheck check;
    if (!module_palette(bytes, stock, &colours, &check)) return refused(run, shown + " is not usable: " + bmp_check_text(check));
    const std::vector<uint8_t> png = preview_png(preview_image(stock, colours));
    if (png.empty()) return refused(run, "the preview could not be made");
    const std::string out = tool_files.full_path(c.out);
    if (out.empty()) return refused(run, c.out + " cannot be written");
    // The null callback means the PNG gets no read-back test, unlike bitmaps, sections and
    // sidecars.
    const FileEdit edit{out, c.out, tool_files.exists(out), png, {nullptr, nullptr}};
    std::string backup, why;
    if (!commit_edit(edit, &backup, &why)) return refused(run, why);
    if (!backup.empty()) tool_files.remove(backup);   // a picture of the tool's own, made again
    return done(run, "Wrote " + c.out + ": the game's palette and " + c.name + " side by side, ramp by ramp");
}

}  // namespace

// Clears both strings first, so a caller may reuse them between runs without seeing old text.
int palette_run(const std::vector<std::string> &args, std::string &out, std::string &error) {
    out.clear();
    error.clear();
    Run run{out, error};
    // Left uninitialised: parse_command assigns the whole Command on success, and on failure the
    // function returns before reading it.
    Command c;
    if (!parse_command(args, &c, &error)) return exit_usage;
    switch (c.verb) {
        case Verb::help: out = usage_text; return exit_done;
        case Verb::version: out = std::string(tool_name) + " " + CW_VERSION + "\n"; return exit_done;
        case Verb::make: return make(run, c);
        case Verb::assign: return assign(run, c, false);
        case Verb::unassign: return assign(run, c, true);
        case Verb::preview: return preview(run, c);
    }
    // Reached only if the verb holds a value outside the enum, since the switch returns for all
    // six.
    return exit_usage;
}

int palette_main(const std::vector<std::string> &args) {
    std::string out, error;
    const int status = palette_run(args, out, error);
    std::fputs(out.c_str(), stdout);
    if (!error.empty()) std::fprintf(stderr, "Chromaweavers-palette: %s\n", error.c_str());
    // Only wrong arguments get the pointer to --help; a refusal already states its reason.
    if (status == exit_usage) std::fputs("(Chromaweavers-palette --help shows the commands)\n", stderr);
    return status;
}
