// The garment files of Resource\Clothes, through the module's own garment rules: the name a
// garment record would carry for the file, the palette the file names and what became of
// it. The module resolves a garment when a baby wearing it is first drawn; here they are
// resolved in folder order, after the babies and the toys.
#include <cstring>

#include "check.h"
#include "clothing/garment_palette.h"
#include "reasons.h"

namespace {

constexpr char section[] = "garments";
constexpr char folder[] = "Resource\\Clothes\\";

Reason garment_name_reason(const GarmentNameCheck &check) {
    // Room for "0xFF" and its terminator. The byte is formatted for every fault, though only the
    // control case prints it.
    char byte[8];
    std::snprintf(byte, sizeof byte, "0x%02X", unsigned(check.character));
    switch (check.fault) {
        case GarmentNameFault::none: return {"", "usable"};
        case GarmentNameFault::no_end: return {"name-too-long", "its name has more than 63 characters"};
        case GarmentNameFault::control: return {"name-control", std::string("its name holds the control byte ") + byte};
        case GarmentNameFault::empty: return {"name-empty", "its name is empty"};
        case GarmentNameFault::character:
            return {"name-character", std::string("its name holds '") + char(check.character) + "'"};
        case GarmentNameFault::leading_dot: return {"name-leading-dot", "its name begins with '.'"};
        case GarmentNameFault::trailing: return {"name-trailing", "its name ends with '.' or a blank"};
    }
    return {"name-refused", "its name is refused"};
}

bool ends_in_clo(const std::string &name) {
    // Something must stand before the extension: ".clo" alone has four characters and is turned
    // down.
    if (name.size() <= 4) return false;
    const std::string tail = name.substr(name.size() - 4);
    // Setting bit 0x20 turns an ASCII capital into its small letter, so "HAT.CLO" passes like
    // "hat.clo". Only 'C' (0x43) and 'c' (0x63) give 0x63, so no other character slips through.
    return tail[0] == '.' && (tail[1] | 0x20) == 'c' && (tail[2] | 0x20) == 'l' && (tail[3] | 0x20) == 'o';
}

// How a garment shows when the module leaves clothing to the game: empty when it does not.
std::string clothing_off(const CheckContext &c) {
    // The order picks the wording. A refused build or an unusable game palette keeps the whole
    // module out and is named first; what remains is a clothing site that differs or a companion
    // that took the circle call, where only clothing is lost.
    if (c.clothing_ready) return "";
    if (!c.gate_passed || !c.stock_ready) return "the module stays out of this game, so it keeps the game's colours";
    return "the module leaves clothing to the game here, so it shows in its baby's colours";
}

void report_garment(CheckContext &c, const std::string &file, Findings &f) {
    const std::string full = c.root + folder + file;
    if (!ends_in_clo(file)) {
        // Such a file counts as a problem only if it names a palette, since otherwise nothing is
        // lost by not reading it.
        add_finding(f, section, file, names_palette(full) ? Severity::problem : Severity::note, "not read",
                    "only .clo files are read: a garment named " + file + " is looked for as " + file + ".clo",
                    "", 0, "not-clo");
        return;
    }
    // The extra zeroed byte keeps the name terminated, because strncpy writes no terminator when
    // the source fills the whole length. A longer file name is cut to garment_name_scan
    // characters.
    char name[garment_name_scan + 1] = {};
    std::strncpy(name, file.c_str(), garment_name_scan);
    // Without clothing the module never reads a garment, so its palette takes no id: the
    // garment is read here for what it says, and the palette table left as it was.
    const std::string off = clothing_off(c);
    // Must be taken before garment_kind runs, as that call can add a palette to the table. Putting
    // the count back drops the addition, so garments that are never drawn with their palettes do
    // not shift later ids.
    const uint32_t count = palette_state.palette_count;
    GarmentOutcome o;
    const uint8_t kind = garment_kind(name, &o);
    if (!off.empty()) palette_state.palette_count = count;
    // Kinds 0 and 1 carry no palette id; from 2 on the id is one less, so kind 2 is palette id 1.
    // With clothing off the id is 0 whatever the kind, matching the count put back above.
    const uint32_t id = kind > 1 && off.empty() ? kind - 1u : 0;
    const std::string palette = o.palette_name;
    // The starting values describe a garment that loses its palette. Cases below change only what
    // differs, so one that leaves severity alone, such as a refused section or a full cache, is
    // reported as a problem.
    Severity severity = Severity::problem;
    const char *result = "stock";
    Reason why{"", ""};
    std::string detail;
    switch (o.result) {
        case GarmentResult::custom:
            // The palette itself is good here. With clothing off it still will not show, so the
            // same outcome turns from "custom" and ok into "stock" and a problem.
            result = off.empty() ? "custom" : "stock";
            severity = off.empty() ? Severity::ok : Severity::problem;
            detail = off.empty() ? palette + ", palette id " + std::to_string(id) + " when first drawn"
                                 : palette + ": " + off;
            if (!off.empty()) why.code = "clothing-off";
            break;
        case GarmentResult::no_section:
            // A garment that names no palette loses nothing, so this stays ok even with clothing
            // off.
            severity = Severity::ok;
            detail = off.empty() ? "no palette: the game's colours" : "no palette; " + off;
            break;
        case GarmentResult::bad_name:
            result = "refused";
            // Whether the file names a palette is looked up separately, because a garment refused
            // for its name or not read gives no palette name to judge by.
            severity = names_palette(full) ? Severity::problem : Severity::note;
            why = garment_name_reason(o.name);
            detail = why.text + ", so no garment can be found by it";
            break;
        case GarmentResult::not_read:
            result = "not read";
            severity = names_palette(full) ? Severity::problem : Severity::note;
            why = load_reason(o.load);
            detail = why.text;
            break;
        case GarmentResult::section_refused:
            result = "refused";
            why = section_reason(o.sections, o.section);
            detail = why.text + "; the game's colours";
            break;
        case GarmentResult::palette_failed:
            result = "no palette";
            why = drawn_palette_failure(c, o.palette, palette);
            detail = palette + ": " + why.text;
            break;
        case GarmentResult::cache_full:
            result = "not cached";
            why = {"garment-cache-full", "more than 512 garments: the module gives this one no palette"};
            detail = why.text;
            break;
        case GarmentResult::path_too_long:
            result = "not read";
            why = {"path-too-long", "its path is " + too_long_text()};
            detail = why.text;
            break;
        case GarmentResult::no_buffer:
            result = "not read";
            why = {"no-buffer", "no memory for the file buffer"};
            detail = why.text;
            break;
        case GarmentResult::known:
            result = "skipped";
            severity = Severity::note;
            // o.file names the file the module already holds for this garment; this one is skipped
            // with a note.
            why = {"same-garment", std::string("the same garment as ") + o.file + " for the module"};
            detail = why.text;
            break;
    }
    // The two excluded outcomes have already worked the reason into their detail. The others get
    // it appended, so a garment with a refused name reads as its own fault first and then "; and
    // the module leaves clothing to the game here...".
    if (!off.empty() && o.result != GarmentResult::custom && o.result != GarmentResult::no_section)
        detail += "; and " + off;
    add_finding(f, section, file, severity, result, detail, palette, id, why.code);
}

}  // namespace

// Call after check_game_build and check_companion, since both decide clothing_ready, which every
// report here depends on. The listing order matters as well: garments take palette ids from the
// shared table as they are resolved.
void check_garments(CheckContext &c, Findings &f) {
    const std::vector<ListedFile> files = list_files(c.root + folder + "*");
    for (const ListedFile &file : files) {
        // Of the folders, only those named like a garment are reported, because a garment of that
        // name would be looked for there; other folders are passed over without a finding.
        if (!file.folder) report_garment(c, file.name, f);
        else if (ends_in_clo(file.name))
            add_folder_finding(f, section, file.name, "the module cannot read a garment from it, so a garment named " +
                                                          file.name + " keeps the game's colours");
    }
    if (files.empty()) add_finding(f, section, folder, Severity::ok, "none", "no garment files");
}
