// The toys of the toy folder, through the module's own toy resolution: where each toy's
// palette text comes from (sidecar, "PALETTE" resource, marker section at the end of its
// file), the palette it names and what became of it. The module resolves a toy when the
// game first draws it; here they are resolved in folder order, after the babies.
#include <cstring>

#include "check.h"
#include "entry/entry_state.h"
#include "palettes/toy_palette.h"
#include "present/companion_night.h"
#include "reasons.h"

namespace {

constexpr char section[] = "toys";
constexpr char folder[] = "Resource\\Toyz\\";
constexpr char module_file[] = "Chromaweavers.toy";

constexpr const char *source_names[] = {"", "its sidecar", "its PALETTE resource",
                                        "the section at the end of its file"};

bool same_name(const std::string &a, const char *b) {
    if (a.size() != std::strlen(b)) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

std::string sidecar_name(const std::string &toy) { return "Resource\\Palettes\\" + toy + ".palette.txt"; }

Reason sidecar_reason(const ToyOutcome &o) {
    if (o.sidecar_size == 0) return {"sidecar-empty", "it is empty"};
    if (o.sidecar_size > 512) return {"sidecar-too-big", "it has more than 512 bytes"};
    if (!o.sidecar_read) return {"sidecar-unread", "it could not be read"};
    return section_reason(o.sections, o.section);
}

Reason resource_reason(const ToyOutcome &o) {
    if (!o.resource_locked) return {"resource-unloaded", "it could not be loaded"};
    if (o.resource_size == 0 || o.resource_size > 1023)
        return {"resource-size", "it has " + std::to_string(o.resource_size) + " bytes; 1 to 1023 are read"};
    return section_reason(o.sections, o.section);
}

// A toy module file, read whole once: the image the system's loader would map, and the
// bytes the module reads for the marker section at its end.
struct ToyFile {
    std::vector<uint8_t> bytes;
    ImageFile image;
};

// Its "PALETTE" resource of type "TXT", found in the file as the system finds it in the
// loaded module; up to 1024 of its bytes are copied, which is all the module's reader may
// look at.
int find_in_file(const void *context, const uint8_t **text, uint32_t *size) {
    const ToyFile &toy = *static_cast<const ToyFile *>(context);
    static uint8_t copy[1024];
    uint32_t address = 0;
    if (!wgimg_resource(&toy.image, "TXT", "PALETTE", &address, size)) return 0;
    const uint32_t count = *size < sizeof copy ? *size : uint32_t(sizeof copy);
    *text = wgimg_read(&toy.image, address, copy, count) ? copy : nullptr;
    return 1;
}

// The file's bytes as the module's whole-file read gives them: the sizes it takes, into the
// transient file buffer.
uint32_t read_from_file(const void *context, const char *, LoadFailure *why) {
    const ToyFile &toy = *static_cast<const ToyFile *>(context);
    *why = toy.bytes.size() > 0xFFFFFFFFu ? LoadFailure::no_size : load_size(uint32_t(toy.bytes.size()));
    if (*why != LoadFailure::none) return 0;
    std::memcpy(entry_state.filebuf, toy.bytes.data(), toy.bytes.size());
    return uint32_t(toy.bytes.size());
}

// 1 when the file ends in a marker section the module would take, whatever its size.
bool ends_in_section(const ToyFile &toy) {
    char name[palette_name_capacity];
    return toy.bytes.size() <= 0xFFFFFFFFu &&
           wg20_toy_metadata(toy.bytes.data(), uint32_t(toy.bytes.size()), name, palette_name_capacity) != 0;
}

// Other places that hold palette text the module does not read because the sidecar came
// first.
std::string shadowed(const ToyFile &toy) {
    std::string what;
    uint32_t address = 0, size = 0;
    if (wgimg_resource(&toy.image, "TXT", "PALETTE", &address, &size)) what = "its PALETTE resource";
    if (ends_in_section(toy)) what += (what.empty() ? "" : " and ") + std::string("the section at the end of its file");
    return what.empty() ? what : "; its sidecar comes first, so " + what + " is not read";
}

void report_toy(CheckContext &c, const std::string &name, Findings &f) {
    const std::string file = c.root + folder + name;
    ToyFile toy;
    if (!read_whole(file, toy.bytes) ||
        !wgimg_parse(toy.bytes.data(), uint32_t(toy.bytes.size()), &toy.image, nullptr)) {
        add_finding(f, section, name, Severity::note, "not a module", "the game cannot load it as a toy");
        return;
    }
    ToyOutcome o;
    resolve_toy_file(file.c_str(), {find_in_file, read_from_file, &toy}, &o);
    const std::string from = o.source == ToySource::none ? "" : std::string(" from ") + source_names[uint32_t(o.source)];
    const std::string palette = o.palette_name;
    Reason why{"", ""};
    std::string code;   // why.code, or the source's prefix and it
    std::string detail;
    Severity severity = Severity::problem;
    const char *result = "stock";
    switch (o.result) {
        case ToyResult::custom:
            result = "custom";
            severity = Severity::ok;
            detail = palette + from + ", palette id " + std::to_string(o.palette_id) + " when first drawn";
            break;
        case ToyResult::no_section: {
            // Several agreeing sections in a resource, or an end marker whose begin marker is
            // out of reach: palette text the module does not take.
            const bool several = o.sections > 1;
            const bool unreached = o.source == ToySource::marker && o.marker.find == MarkerFind::no_begin;
            severity = several || unreached ? Severity::problem : Severity::ok;
            if (several) why = section_reason(o.sections, o.section);
            if (unreached) why = marker_reason(o.marker);
            code = several ? "resource-" + std::string(why.code) : why.code;
            detail = several     ? "its PALETTE resource: " + why.text + "; the game's colours"
                     : unreached ? why.text + "; the game's colours"
                                 : "no palette: the game's colours";
            break;
        }
        case ToyResult::sidecar_rejected:
            result = "refused";
            why = sidecar_reason(o);
            code = std::string(o.sidecar_read ? "sidecar-" : "") + why.code;
            detail = sidecar_name(name) + ": " + why.text + "; the toy keeps the game's colours";
            break;
        case ToyResult::resource_rejected:
            result = "refused";
            why = resource_reason(o);
            code = std::string(o.resource_locked && o.resource_size >= 1 && o.resource_size <= 1023 ? "resource-" : "") +
                   why.code;
            detail = "its PALETTE resource: " + why.text + "; the toy keeps the game's colours";
            break;
        case ToyResult::marker_rejected:
            result = "refused";
            why = marker_reason(o.marker);
            code = o.marker.find == MarkerFind::section ? "marker-" + std::string(why.code) : why.code;
            detail = why.text + "; the toy keeps the game's colours";
            break;
        case ToyResult::file_not_read:
            result = "not read";
            severity = ends_in_section(toy) ? Severity::problem : Severity::note;
            why = load_reason(o.load);
            detail = "when it is drawn, its file cannot be read for a palette section at its end: " + why.text +
                     "; it keeps the game's colours";
            break;
        case ToyResult::no_buffer:
            result = "not read";
            why = {"no-buffer", "no memory for the file buffer"};
            detail = why.text;
            break;
        case ToyResult::palette_failed:
            result = "no palette";
            why = drawn_palette_failure(c, o.palette, palette);
            detail = palette + from + ": " + why.text;
            break;
        case ToyResult::cache_full:
            result = "not cached";
            why = {"toy-cache-full", "more than 128 toys: the module gives this one no palette"};
            detail = why.text;
            break;
        case ToyResult::known:
        case ToyResult::not_a_toy:
            result = "skipped";
            severity = Severity::note;
            why = {"not-a-toy", "not a toy the module resolves"};
            detail = why.text;
            break;
    }
    if (code.empty()) code = why.code;
    if (o.sidecar_unopened)
        add_finding(f, section, sidecar_name(name), Severity::problem, "unopened",
                    "the sidecar of " + name + " is there but cannot be opened (locked, or a folder), so the "
                    "module passes it over", "", 0, "sidecar-unopened");
    if (o.source == ToySource::sidecar) detail += shadowed(toy);
    add_finding(f, section, name, severity, result, detail, palette, o.result == ToyResult::custom ? o.palette_id : 0,
                code);
}

// 1 when the file is a byte-for-byte copy of the module (read only when its size is the
// module's).
bool module_copy(const std::vector<uint8_t> &module, const std::string &file, uint64_t size) {
    std::vector<uint8_t> bytes;
    return !module.empty() && size == module.size() && read_whole(file, bytes) && bytes == module;
}

}  // namespace

void check_toys(CheckContext &c, Findings &f) {
    if (!c.stock_ready || !c.gate_passed)
        add_finding(f, section, folder, Severity::note, "not drawn",
                    "the module installs no hooks in this game, so it never looks at toys; here is what it "
                    "would make of them", "", 0, "module-stops");
    const std::vector<ListedFile> files = list_files(c.root + folder + "*.toy");
    std::vector<uint8_t> module_bytes;
    bool module = false, any = false;
    for (const ListedFile &file : files) {
        if (!same_name(file.name, module_file)) continue;
        module = true;
        read_whole(c.root + folder + file.name, module_bytes);
    }
    for (const ListedFile &file : files) {
        const std::string &name = file.name;
        if (same_name(name, module_file)) continue;
        any = true;
        if (module_copy(module_bytes, c.root + folder + name, file.size))
            add_finding(f, section, name, Severity::note, "module copy",
                        "a copy of Chromaweavers.toy: the game loads both, and whichever it loads first (by "
                        "name) goes live while the other does nothing", "", 0, "module-copy");
        else
            report_toy(c, name, f);
    }
    if (!any) add_finding(f, section, folder, Severity::ok, "none", "no toys besides the module");
    add_finding(f, section, module_file, module ? Severity::ok : Severity::problem, module ? "present" : "missing",
                module ? "the module itself, which the game loads from here"
                       : "the module is not in the toy folder: the game does not load it, and nothing shows");
}
