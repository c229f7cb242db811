// The adopted saves, through the module's own index pass: each save's baby name, the
// palette it names, what the pass made of it and the palette id it got, with the registry
// as the pass leaves it (a later save with the same name, a full registry).
#include <windows.h>

#include "check.h"
#include "entry/entry_state.h"
#include "palettes/baby_identity.h"
#include "palettes/identity_state.h"
#include "palettes/palette_table.h"
#include "palettes/section_palette.h"
#include "reasons.h"

namespace {

constexpr char section[] = "saves";

// What is kept of one save after the index pass. The texts are copied because the findings are
// written only when the pass is over.
struct SaveRecord {
    std::string file;
    std::string name;
    std::string palette_name;
    SaveOutcome outcome;       // its pointers are not kept
    bool names_palette;        // its bytes hold a "[Palette]" section header
};

// The callback of index_saves, with the vector of records as its context. It only collects: a
// later save can still make an earlier one's name ambiguous or fill the registry, so nothing can
// be judged yet.
void record(const SaveOutcome &o, void *context) {
    auto &records = *static_cast<std::vector<SaveRecord> *>(context);
    SaveRecord r{o.file_name, o.name, o.palette_name, o, false};
    char ignored[palette_name_capacity];
    // Read here, while the save's bytes are still at hand. Any result but 0 counts, so a faulty or
    // repeated section also shows that the save meant to name a palette.
    r.names_palette = o.data && o.size && pb_read_palette_name(o.data, o.size, ignored, palette_name_capacity) != 0;
    // The file buffer is released before the findings are written, so no pointer of the outcome
    // may outlive this call.
    r.outcome.file_name = r.outcome.name = r.outcome.palette_name = nullptr;
    r.outcome.data = nullptr;
    records.push_back(r);
}

// Looks at the disk when the finding is written, to tell a missing bitmap from a folder or a file
// that would not open.
Listed listed_bitmap(const CheckContext &c, const std::string &name) {
    return listed_as(c.root + "Resource\\Palettes\\" + name + ".bmp");
}

// The files of the saves that found the name of entry `entry` already registered.
std::string later_saves(const std::vector<SaveRecord> &records, uint32_t entry) {
    // Joined in the order of the pass, as in "b.baby, c.baby"; empty when no save repeats the
    // name.
    std::string files;
    for (const SaveRecord &r : records)
        if (r.outcome.result == SaveResult::duplicate && r.outcome.entry == entry)
            files += (files.empty() ? "" : ", ") + r.file;
    return files;
}

// The save that registered the entry, or null when no record fits, which callers must handle. The
// comparison relies on the order of SaveResult: a new enumerator placed before palette_failed
// would be taken for a save that owns an entry.
const SaveRecord *first_of(const std::vector<SaveRecord> &records, uint32_t entry) {
    for (const SaveRecord &r : records)
        if (r.outcome.entry == entry && r.outcome.result != SaveResult::duplicate &&
            r.outcome.result <= SaveResult::palette_failed)
            return &r;
    return nullptr;
}

// Judges each save by the state at the end of the pass, not at its own turn. A baby indexed first
// therefore loses its palette too when a later save fills the registry or repeats its name.
void report(CheckContext &c, const std::vector<SaveRecord> &records, Findings &f) {
    const bool full = identity_state.cache_full != 0;
    // Set by the first save that finds the ids or the registry used up, so that only that finding
    // says where they ran out.
    bool ids_out = false, registry_out = false;
    for (const SaveRecord &r : records) {
        const SaveOutcome &o = r.outcome;
        // Only results up to duplicate are taken to have a registry entry; for the others o.entry
        // must not be used as an index. This too depends on the order of SaveResult.
        const RegistryEntry *entry = o.result <= SaveResult::duplicate ? &identity_state.registry[o.entry] : nullptr;
        // The id its palette took, also when the baby cannot show it.
        const uint32_t id = o.result == SaveResult::custom ? o.palette_id
                            : entry && o.result != SaveResult::duplicate ? entry->palette_id : 0;
        const std::string baby = r.name + (r.palette_name.empty() ? "" : " => " + r.palette_name);
        // True for the save that came first with a repeated name. The later ones have a case of
        // their own below, which names the first.
        const bool shared = entry && entry->ambiguous && o.result != SaveResult::duplicate;
        const std::string shared_text =
            shared ? later_saves(records, o.entry) + " has the same baby name, so neither baby shows a palette" : "";
        const std::string full_text = "more than 512 babies fill the registry, which turns every palette off";
        // The cases that leave this alone are problems throughout: a rejected section, a palette
        // that failed and a full registry.
        Severity severity = Severity::problem;
        const char *result = "stock";
        Reason why{"", ""};
        std::string detail;
        switch (o.result) {
            case SaveResult::custom:
                // What the player sees: the game's colours when another save shares the name
                // or the registry is full.
                result = shared || full ? "stock" : "custom";
                severity = shared || full ? Severity::problem : Severity::ok;
                why.code = shared ? "same-name" : full ? "registry-full" : "";
                detail = shared || full ? baby + ": its palette takes id " + std::to_string(o.palette_id) + ", but " +
                                              (shared ? shared_text : full_text)
                                        : baby + ", palette id " + std::to_string(o.palette_id);
                break;
            case SaveResult::stock:
                // A shared name costs this baby nothing, as it shows the game's colours anyway, so
                // it is a note. A full registry would change nothing either and is not mentioned.
                severity = shared ? Severity::note : Severity::ok;
                why.code = shared ? "same-name" : "";
                detail = baby + ": no [Palette] section, the game's colours" + (shared ? "; " + shared_text : "");
                break;
            case SaveResult::section_rejected:
                result = "refused";
                why = section_reason(o.sections, o.section);
                detail = baby + ": " + why.text + "; the game's colours";
                break;
            case SaveResult::palette_failed:
                result = "no palette";
                why = palette_add_reason(o.palette, r.palette_name, listed_bitmap(c, r.palette_name));
                detail = baby + ": " + why.text;
                if (o.palette.result == PaletteAddResult::table_full && !ids_out) detail += " (the ids run out here)";
                // Set after the text is built, or the first save to run out would lose its remark.
                ids_out = ids_out || o.palette.result == PaletteAddResult::table_full;
                break;
            case SaveResult::duplicate: {
                result = "duplicate";
                const SaveRecord *first = first_of(records, o.entry);
                // Sharing a name does harm only if one of the two saves wanted a palette. If
                // neither did, both show the game's colours as they would alone, and a note is
                // enough.
                severity = r.names_palette || (first && !first->palette_name.empty()) ? Severity::problem : Severity::note;
                why.code = "same-name";
                detail = r.name + ": " + (first ? first->file : std::string("an earlier save")) +
                         " has the same baby name; this save is not read further and neither baby shows a palette";
                break;
            }
            case SaveResult::registry_full:
                result = "not registered";
                why.code = "registry-full";
                detail = r.name + ": all 512 registry entries are in use" +
                         std::string(registry_out ? "" : " (they run out here)") +
                         ", and with that every baby keeps the game's colours";
                registry_out = true;
                break;
            case SaveResult::read_failed:
                result = "not read";
                // When the path was too long, that is the reason given and o.load is not asked.
                why = o.path_too_long ? Reason{"path-too-long", "its path is " + too_long_text()}
                                      : load_reason(o.load);
                // An empty save names nothing; of another one, the whole file says.
                severity = o.load == LoadFailure::empty || !names_palette(c.root + "Adopted Wigglings\\" + r.file)
                               ? Severity::note
                               : Severity::problem;
                detail = why.text + (severity == Severity::problem ? "; its [Palette] section is never read" : "");
                break;
            case SaveResult::header_rejected:
                result = "refused";
                // The bytes of this save were read, so what record found in them is enough and the
                // file is not opened again.
                severity = r.names_palette ? Severity::problem : Severity::note;
                // The size is tested first: below 4 bytes the reason is the size, and the name
                // check is not consulted.
                why = o.size < 4 ? Reason{"save-too-short", "only " + std::to_string(o.size) +
                                                                " bytes; a save holds at least 4"}
                                 : name_reason(o.header);
                detail = why.text + (r.names_palette ? "; its [Palette] section is never read" : "");
                break;
            case SaveResult::name_too_long:
                result = "skipped";
                severity = Severity::note;
                why = {"name-too-long", "its file name is longer than 259 characters"};
                detail = why.text;
                break;
        }
        // An ok finding has an empty code. The id is 0 for a duplicate and for a save without a
        // registry entry.
        add_finding(f, section, r.file, severity, result, detail, r.palette_name, id, why.code);
    }
}

}  // namespace

// Runs the index pass once, with a file buffer that lives only for that pass, and then writes the
// findings from the records. It leaves the registry and the palette table filled.
void check_saves(CheckContext &c, Findings &f) {
    std::vector<SaveRecord> records;
    entry_state.filebuf = static_cast<uint8_t *>(
        VirtualAlloc(nullptr, filebuf_size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    if (entry_state.filebuf) index_saves(record, &records);
    if (entry_state.filebuf) VirtualFree(entry_state.filebuf, 0, MEM_RELEASE);
    const bool buffer = entry_state.filebuf != nullptr;
    // Cleared so that no later step takes the released memory for a live buffer; `buffer` has
    // already kept whether there was one.
    entry_state.filebuf = nullptr;
    // Taken straight after the pass, before the toys are resolved, so that the palettes given to
    // babies can be told from later ones.
    c.baby_palettes = palette_state.palette_count;
    if (!buffer) {
        add_finding(f, section, "Adopted Wigglings", Severity::problem, "not read", "no memory for the file buffer", "", 0,
                    "no-buffer");
        return;
    }
    // Only a note, and the report goes on: the findings still show what each save would get once
    // the game's palette is usable.
    if (!c.stock_ready)
        add_finding(f, section, "Adopted Wigglings", Severity::note, "not read",
                    "the module stops before it reads the saves, since the game's palette is unusable; "
                    "here is what it would make of them", "", 0, "module-stops");
    // Folders named like saves, which the module's listing passes over.
    std::vector<std::string> folders;
    for (const ListedFile &listed : list_files(c.root + "Adopted Wigglings\\*.baby"))
        if (listed.folder) folders.push_back(listed.name);
    // A folder with a save's name gets its own finding below, so "none" is said only when there is
    // neither a save nor such a folder.
    if (records.empty() && folders.empty())
        add_finding(f, section, "Adopted Wigglings", Severity::ok, "none", "no adopted saves");
    report(c, records, f);
    for (const std::string &name : folders)
        add_folder_finding(f, section, name, "the module reads no save from it");
}
