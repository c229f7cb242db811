/*
 * Tells from a path which kind of file the tool is given, and from a file's bytes how the module
 * would read them. classify_target splits the path, matches the folder names and the extension,
 * and leaves the further name rules to classify_garment or classify_toy. save_baby_name and
 * palette_named run the module's readers over a file's bytes, and edit_reads_back combines them to
 * judge an edited form against the original. Refusals go through refuse, which stores the reason
 * and gives the 0 to return.
 */
#include "targets.h"

#include <cstring>

#include "clothing/garment_names.h"
#include "palettes/baby_names.h"
#include "palettes/section_palette.h"
#include "palettes/toy_files.h"

namespace {

constexpr char saves_folder[] = "Adopted Wigglings";
constexpr char resource_folder[] = "Resource";
constexpr char clothes_folder[] = "Clothes";
constexpr char toys_folder[] = "Toyz";
constexpr char module_file[] = "Chromaweavers.toy";
constexpr uint32_t baby_name_capacity = 80;

// Folds ASCII letters only, whatever the locale; other bytes, such as those of UTF-8 letters, must
// match exactly.
char fold(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool same_text(const std::string &a, const char *b) {
    if (a.size() != std::strlen(b)) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}

bool ends_in(const std::string &name, const char *extension) {
    const size_t e = std::strlen(extension);
    // Strictly longer, so a file named just ".baby" does not count: something must stand before
    // the extension.
    return name.size() > e && same_text(name.substr(name.size() - e), extension);
}

bool separator(char c) { return c == '\\' || c == '/'; }

int refuse(std::string *why, const std::string &text) {
    if (why) *why = text;
    return 0;
}

std::string name_fault(const NameCheck &check) {
    switch (check.fault) {
        case NameFault::no_end: return "its baby name does not end within 79 characters";
        case NameFault::empty: return "its baby name is empty";
        case NameFault::leading_blank: return "its baby name begins with a blank";
        case NameFault::trailing: return "its baby name ends with '.' or a blank";
        case NameFault::character: return "its baby name holds a character the module refuses";
        case NameFault::none: break;
    }
    return "its baby name is refused";
}

std::string garment_fault(const GarmentNameCheck &check) {
    switch (check.fault) {
        case GarmentNameFault::no_end: return "the module takes garment names of at most 63 characters";
        case GarmentNameFault::control: return "its name holds a control character";
        case GarmentNameFault::empty: return "its name is empty";
        case GarmentNameFault::character: return "its name holds one of \" * : < > ? |";
        case GarmentNameFault::leading_dot: return "its name starts with '.'";
        case GarmentNameFault::trailing: return "its name ends with '.' or a blank";
        case GarmentNameFault::none: break;
    }
    return "its name is refused";
}

// The toy's sidecar, as the module names it from the toy's file name.
bool toy_sidecar(const std::string &file_name, std::string &sidecar) {
    const std::string folder = std::string(resource_folder) + "\\" + toys_folder + "\\";
    const std::string path = folder + file_name;
    // Room for the longer result: "Palettes" has 4 characters more than "Toyz", ".palette.txt"
    // adds 12 and the closing zero 1, which makes 17 of the 32.
    std::vector<char> out(path.size() + 32);
    if (!wg22_toy_sidecar(folder.c_str(), path.c_str(), out.data(), uint32_t(out.size()))) return false;
    sidecar = out.data();
    return true;
}

int classify_toy(const std::string &name, Target *t, std::string *why) {
    // The module's file has the extension of a toy, so only its name tells it apart. It has to be
    // caught before a sidecar is worked out for it.
    if (same_text(name, module_file)) return refuse(why, name + " is the Chromaweavers module itself, not a toy");
    if (!toy_sidecar(name, t->edited)) return refuse(why, name + " is not a toy file the module knows");
    t->kind = TargetKind::toy;
    return 1;
}

// Needs t->relative filled in already, since a garment is edited in place and edited is copied
// from it.
int classify_garment(const std::string &name, Target *t, std::string *why) {
    // The module finds a garment by the name the game keeps for it, normalised.
    std::vector<uint8_t> text(name.size() + garment_name_scan + 1, 0);
    // The buffer is all zeros and longer than the name by garment_name_scan + 1, so the copied
    // name is ended by a zero and has zeros after it.
    std::memcpy(text.data(), name.data(), name.size());
    char normal[garment_name_capacity];
    GarmentNameCheck check{};
    if (!wg18_garment_name_check(text.data(), uint32_t(text.size()), normal, &check))
        return refuse(why, "the module cannot find a garment file named " + name + ": " + garment_fault(check));
    // If normalising changed more than letter case, the module would look for a different name
    // than the one this file has.
    if (!same_text(name, normal)) return refuse(why, "the module cannot find a garment file named " + name);
    t->kind = TargetKind::garment;
    t->edited = t->relative;
    return 1;
}

}  // namespace

int classify_target(const std::string &full, Target *target, std::string *why) {
    // The starts of the last three parts of the path.
    std::vector<size_t> starts;
    // For C:\G\Resource\Toyz\a.toy the starts are 3, 5, 14 and 19. part(0) is then "a.toy" and
    // part(1) runs from 14 up to the separator at 18, "Toyz".
    for (size_t i = 0; i < full.size(); ++i)
        if (separator(full[i])) starts.push_back(i + 1);
    // A path that ends in a separator has its last start at full.size(), which means no file name.
    if (starts.empty() || starts.back() >= full.size()) return refuse(why, full + " is not a file");
    const auto part = [&](size_t from_end) {   // 0: the file name, 1: its folder, ...
        // A part the path does not have comes back empty and matches no folder name, so a path
        // that is too short fails the tests below.
        if (from_end >= starts.size()) return std::string();
        const size_t begin = starts[starts.size() - 1 - from_end];
        const size_t end = from_end == 0 ? full.size() : starts[starts.size() - from_end] - 1;
        return full.substr(begin, end - begin);
    };
    Target t{};
    t.file_name = part(0);
    const std::string folder = part(1), above = part(2);
    const bool save = ends_in(t.file_name, ".baby") && same_text(folder, saves_folder);
    const bool resource = same_text(above, resource_folder);
    const bool garment = ends_in(t.file_name, ".clo") && resource && same_text(folder, clothes_folder);
    const bool toy = ends_in(t.file_name, ".toy") && resource && same_text(folder, toys_folder);
    if (!save && !garment && !toy)
        return refuse(why, full + " is not an adopted save (Adopted Wigglings\\*.baby), a garment file "
                              "(Resource\\Clothes\\*.clo) or a toy (Resource\\Toyz\\*.toy) of a game folder");
    const size_t depth = save ? 1 : 2;   // folders between the game folder and the file
    if (starts.size() < depth + 1) return refuse(why, full + " lies in no game folder");
    // Cuts just after a separator, so game keeps it. In the example above depth is 2, the start
    // used is starts[1] = 5, and game is "C:\G\".
    t.game = full.substr(0, starts[starts.size() - 1 - depth]);
    // The folder names as the module spells them.
    t.relative = save ? std::string(saves_folder) + "\\" + t.file_name
                      : std::string(resource_folder) + "\\" + (garment ? clothes_folder : toys_folder) + "\\" +
                            t.file_name;
    int ok = 1;
    if (save) {
        t.kind = TargetKind::save;
        t.edited = t.relative;
    } else if (garment) {
        ok = classify_garment(t.file_name, &t, why);
    } else {
        ok = classify_toy(t.file_name, &t, why);
    }
    // The work is done on a local copy, so *target stays untouched when the file is refused.
    if (ok && target) *target = t;
    return ok;
}

int save_baby_name(const std::vector<uint8_t> &save, std::string *baby, std::string *why) {
    if (save.empty() || save.size() > module_file_limit)
        return refuse(why, save.empty() ? "it is empty" : "it is larger than the 1 MiB the module reads");
    char name[baby_name_capacity];
    NameCheck check{};
    // Under 4 bytes the reason given is the length, and check.fault is consulted only for longer
    // files.
    if (!wg17_save_name(save.data(), uint32_t(save.size()), name, baby_name_capacity, &check))
        return refuse(why, save.size() < 4 ? "it is shorter than a save's header" : name_fault(check));
    if (baby) *baby = name;
    return 1;
}

int palette_named(const std::vector<uint8_t> &file, std::string *name) {
    char out[palette_name_capacity] = "";
    // A size that does not fit in 32 bits gives -1 without calling the reader, and *name is then
    // empty.
    const int r = file.size() > 0xFFFFFFFFu
                      ? -1
                      : pb_read_palette_name(file.data(), uint32_t(file.size()), out, palette_name_capacity);
    if (name) *name = out;
    return r;
}

int edit_reads_back(TargetKind kind, const std::vector<uint8_t> &original, const std::vector<uint8_t> &edited,
                    const std::string &name, std::string *why) {
    const uint32_t limit = kind == TargetKind::toy ? toy_sidecar_capacity : module_file_limit;
    // An empty result is acceptable only when no name is wanted, as when a file held nothing but
    // its section.
    if (edited.empty() && !name.empty()) return refuse(why, "it would be empty");
    if (edited.size() > limit)
        return refuse(why, kind == TargetKind::toy ? "a sidecar holds at most 512 bytes"
                                                   : "it would be larger than the 1 MiB the module reads");
    if (kind == TargetKind::save) {
        // Both forms must read as saves with the same baby name, and their first two bytes must be
        // equal. The order matters: the bytes are compared only after both forms have been read
        // successfully.
        std::string before, after, reason;
        if (!save_baby_name(original, &before, &reason) || !save_baby_name(edited, &after, &reason) ||
            before != after || std::memcmp(original.data(), edited.data(), 2) != 0)
            return refuse(why, "its header would no longer read as before");
    }
    std::string named;
    const int r = palette_named(edited, &named);
    if (name.empty()) {
        // Anything but 0 refuses here, a negative result included.
        if (r != 0) return refuse(why, "it would still hold a [Palette] section");
        return 1;
    }
    // A toy's sidecar must give exactly 1, while saves and garments may give more. The name read
    // back must then equal the one asked for exactly, letter case included.
    const bool agreed = kind == TargetKind::toy ? r == 1 : r >= 1;
    if (!agreed || named != name) return refuse(why, "its [Palette] section would not name " + name);
    return 1;
}
