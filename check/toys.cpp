// The toys of the toy folder, through the module's own toy resolution: where each toy's
// palette text comes from (sidecar, "PALETTE" resource, marker section at the end of its
// file), the palette it names and what became of it. The module resolves a toy when the
// game first draws it; here they are resolved in folder order, after the babies.
#include <windows.h>

#include <algorithm>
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

void report_toy(CheckContext &c, const std::string &name, const ToyFile &toy, Findings &f) {
    const std::string file = c.root + folder + name;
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

// The module is known by what it is, whatever its file is called: a module exporting the
// game's toy entries and the palette bridge.
bool is_module(const ImageFile &image) {
    uint32_t address = 0;
    for (const char *name : {"GetLoadInfo", "GetDLLVersion", "PaletteBridgeVersion", "PaintVuzidovevPaletteV1"})
        if (!wgimg_export(&image, name, &address)) return false;
    return true;
}

// The game's load order: by name, letter case ignored, as the system compares names.
bool loads_before(const std::string &a, const std::string &b) {
    const auto wide = [](const std::string &text) {
        std::wstring out(text.size() + 1, L'\0');
        const int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), int(text.size()), out.data(), int(out.size()));
        out.resize(size_t(n > 0 ? n : 0));
        return out;
    };
    return lstrcmpiW(wide(a).c_str(), wide(b).c_str()) < 0;
}

// The module files, in the game's load order: the first goes live and each other copy
// hands the palette bridge's calls on to it; the companion finds the bridge by name.
void report_modules(const CheckContext &c, std::vector<std::string> modules, Findings &f) {
    std::sort(modules.begin(), modules.end(), loads_before);
    if (modules.empty()) {
        add_finding(f, section, module_file, Severity::problem, "missing",
                    "the module is not in the toy folder: the game does not load it, and nothing shows", "", 0,
                    "module-missing");
        return;
    }
    const std::string &live = modules.front();
    const std::string copies = std::to_string(modules.size()) + " copies of the module";
    add_finding(f, section, live, Severity::ok, "live",
                modules.size() == 1 ? "the module, which the game loads from here"
                                    : "the module: of " + copies + " here the game loads this one first, and it "
                                                                   "goes live",
                "", 0, "");
    bool named = same_name(live, module_file);
    for (size_t i = 1; i < modules.size(); ++i) {
        named = named || same_name(modules[i], module_file);
        add_finding(f, section, modules[i], Severity::note, "passive",
                    "another copy of the module: it does nothing but hand palette bridge calls on to " + live,
                    "", 0, "module-copy");
    }
    if (!c.companion) return;
    if (named)
        add_finding(f, section, "palette bridge", Severity::ok, "reached",
                    std::string("the companion finds it in ") + module_file +
                        (same_name(live, module_file) ? "" : ", which hands its calls on to " + live) +
                        ": what the companion paints shows in the colours it gives");
    else
        add_finding(f, section, "palette bridge", Severity::note, "unreached",
                    std::string("the companion looks for the bridge by the name ") + module_file +
                        ", which no module file here has: what it paints through the bridge does not show "
                        "(name the module " + module_file + " for it)",
                    "", 0, "bridge-unreached");
}

// A sidecar is named after its toy's file: the toy's name and this.
constexpr char sidecar_suffix[] = ".palette.txt";

// Sidecars that no toy the game draws uses.
void report_sidecars(const CheckContext &c, const std::vector<std::string> &toys, const std::vector<std::string> &others,
                     Findings &f) {
    const auto listed = [](const std::vector<std::string> &names, const std::string &name) {
        for (const std::string &n : names)
            if (same_name(n, name.c_str())) return true;
        return false;
    };
    const size_t suffix = std::strlen(sidecar_suffix);
    for (const ListedFile &file : list_files(c.root + "Resource\\Palettes\\*" + sidecar_suffix)) {
        if (file.name.size() <= suffix) continue;
        const std::string toy = file.name.substr(0, file.name.size() - suffix);
        if (listed(toys, toy)) continue;
        std::string detail = listed(others, toy) ? toy + " offers the game no toy, so this sidecar is never read"
                                                 : "there is no toy " + toy + " in Resource\\Toyz, so this sidecar is "
                                                   "never read";
        if (listed(toys, toy + ".toy"))
            detail += " (the sidecar of " + toy + ".toy is " + toy + ".toy" + sidecar_suffix + ")";
        add_finding(f, section, "Resource\\Palettes\\" + file.name, Severity::note, "unused", detail, "", 0,
                    "sidecar-unused");
    }
}

}  // namespace

void check_toys(CheckContext &c, Findings &f) {
    if (!c.stock_ready || !c.gate_passed)
        add_finding(f, section, folder, Severity::note, "not drawn",
                    "the module installs no hooks in this game, so it never looks at toys; here is what it "
                    "would make of them", "", 0, "module-stops");
    std::vector<std::string> modules, toys, others;
    for (const ListedFile &file : list_files(c.root + folder + "*.toy")) {
        const std::string &name = file.name;
        if (file.folder) {
            add_folder_finding(f, section, name, "the game loads no toy from it");
            continue;
        }
        // The companion has a section of its own, and offers the game no toy to draw.
        if (same_name(name, companion_file_name)) {
            others.push_back(name);
            continue;
        }
        ToyFile toy;
        if (!read_whole(c.root + folder + name, toy.bytes) ||
            !wgimg_parse(toy.bytes.data(), uint32_t(toy.bytes.size()), &toy.image, nullptr)) {
            add_finding(f, section, name, Severity::note, "not a module", "the game cannot load it as a toy", "", 0,
                        "not-a-module");
            others.push_back(name);
            continue;
        }
        if (is_module(toy.image)) {
            modules.push_back(name);
            others.push_back(name);
            continue;
        }
        toys.push_back(name);
        report_toy(c, name, toy, f);
    }
    report_sidecars(c, toys, others, f);
    if (toys.empty())
        add_finding(f, section, folder, Severity::ok, "none", modules.empty() ? "no toys" : "no toys besides the module");
    report_modules(c, modules, f);
}
