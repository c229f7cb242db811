// The game build: the executable file's image base, the three entries the build gate
// checks, the game's own palette, and the sites of each optional patch group, compared
// as the module compares them in memory, but over the file's sections.
#include "check.h"
#include "palettes/palette_table.h"
#include "patching/detour_bytes.h"
#include "patching/entry_signatures.h"
#include "patching/group_sites.h"
#include "texture/texture_sites.h"
#include "reasons.h"

namespace {

constexpr char section[] = "game";

// Lets wg_check_site read from a file: the context is the ImageFile whose address was put into the
// CodeSource, so that image must outlive the source.
int read_image(const void *context, uint32_t address, void *out, uint32_t length) {
    return wgimg_read(static_cast<const ImageFile *>(context), address, out, length);
}

const char *fault_text(ImageFault fault) {
    switch (fault) {
        case ImageFault::none: return "readable";
        case ImageFault::not_mz: return "it is no Windows program (no MZ header)";
        case ImageFault::no_pe: return "it is no Windows program (no PE header)";
        case ImageFault::not_i386: return "it is not a 32-bit x86 program";
        case ImageFault::not_pe32: return "it is not a 32-bit Windows program";
        case ImageFault::headers_cut: return "its headers are cut short";
        case ImageFault::too_many_sections: return "it has more sections than a program can have";
        case ImageFault::section_cut: return "a section runs past the end of the file";
    }
    return "unreadable";
}

// Where an address lies: a section of the file, or outside it.
std::string place(const ImageFile &img, uint32_t address) {
    // Addresses below the base are ruled out first, because the unsigned subtraction would wrap.
    // The section test subtracts as well, instead of adding rva and size, so it cannot overflow:
    // with rva 0x1000 and size 0x500, 0x14FF is inside and 0x1500 is not.
    if (address >= img.image_base) {
        const uint32_t rva = address - img.image_base;
        for (uint32_t i = 0; i < img.section_count; ++i)
            if (rva >= img.sections[i].rva && rva - img.sections[i].rva < img.sections[i].virtual_size)
                return std::string("in its section ") + img.sections[i].name;
    }
    return "outside Wigglings.exe";
}

std::string subject(const SiteExpectation &e) { return std::string(e.role) + " at " + hex32(e.address); }

// One site as the module would find it: the bytes expected and found, and where a relative
// call or jump found in their place leads.
std::string site_detail(const ImageFile &img, const SiteExpectation &e, const SiteFinding &s) {
    if (s.result == SiteResult::unreadable) return "not in the file's sections";
    if (s.result == SiteResult::malformed) return "cannot be checked";
    const bool match = s.result == SiteResult::match;
    std::string d;
    // A digest site returns here in either case: it has no expected bytes to print, only the two
    // digests.
    if (e.kind == Expect::digest) {
        d = std::to_string(e.length) + " bytes, recognition digest " + hex32(s.value);
        return match ? d + ", the known one" : d + ", expected " + hex32(e.value);
    }
    if (e.kind == Expect::call) {
        if (match) return "calls " + hex32(e.value);
        d = "expected a call of " + hex32(e.value) + " / found " + hex_bytes(s.found, s.shown);
    } else if (match) {
        return e.length <= site_window ? hex_bytes(s.found, s.shown)
                                       : std::to_string(e.length) + " bytes as expected";
    } else {
        // For a site longer than the window, s.offset says where the shown part starts, and the
        // same offset is applied to the expected bytes so that both halves of the line cover the
        // same positions.
        const std::string at = e.length <= site_window ? "" : "from byte " + std::to_string(s.offset) + ": ";
        d = at + "expected " + hex_bytes(e.bytes + s.offset, s.shown) + " / found " +
            hex_bytes(s.found, s.shown);
    }
    // Matching sites have returned by now, so this describes only what stands in place of the
    // expected code. The target is worked out from e.address, which is right only if the shown
    // bytes start at the site itself, hence offset 0, and the whole branch must be among them.
    if (s.offset == 0 && s.shown >= branch_size && (s.found[0] == op_call || s.found[0] == op_jump)) {
        const uint32_t target = branch_destination(s.found, e.address);
        d += std::string(s.found[0] == op_call ? ", a call of " : ", a jump to ") + hex32(target) + " " +
             place(img, target);
    }
    return d;
}

// What a player sees of a group that stays off, and the reason code of its finding.
struct GroupOff {
    // Serves as the key: group_off compares this pointer with the group's own, not the contents.
    const SiteExpectation *sites;
    const char *code;
    const char *seen;
};
constexpr GroupOff groups_off[] = {
    {clothing_call_sites, "clothing-off", "garments show in their baby's colours"},
    {chair_entry_sites, "chair-off", "sprites over babies show in the baby's colours"},
    {outline_call_sites, "outlines-off",
     "pixels along a baby's outlines may show the wrong colours (the game's where the baby's belong, or the "
     "baby's where the scenery's belong)"},
    {camera_sites, "camera-off", "photos show everything in the game's colours"},
    {texture_sites, "texture-off", "textures whose colour table is a custom palette show the game's nearest colours"},
};

const GroupOff &group_off(const SiteGroup &group) {
    // Each group that can be reported needs its row in groups_off; one without a row would get the
    // code and wording of the first, the clothing group.
    for (const GroupOff &g : groups_off)
        if (g.sites == group.sites) return g;
    return groups_off[0];
}

// What stays off in the camera group when only its replaced blocks differ: the camera's
// hooks install without them.
std::string camera_parts(const bool *match) {
    // An empty result tells check_group that the camera group counts as off entirely, which is so
    // once either of these two rows differs.
    if (!match[camera_dib_row] || !match[camera_draw_row]) return "";
    // Expects the selection or the sprite row to have failed, otherwise the sentence would end
    // after "but". With only the sprite row failed it names the photo of toys alone; with both
    // failed the two parts are joined by ", and".
    std::string off;
    if (!match[camera_selection_row]) off = "the subject selection fix stays off (the camera picks its subjects as the game does)";
    if (!match[camera_sprite_row])
        off += (off.empty() ? "" : ", and ") + std::string("the photo of toys stays off (toys show in the game's colours in photos)");
    return "the camera's hooks install, but " + off;
}

// The differing case leaves the switch for the final return, which also serves a value outside the
// enum.
const char *site_code(const SiteFinding &s) {
    switch (s.result) {
        case SiteResult::match: return "";
        case SiteResult::unreadable: return "site-unreadable";
        case SiteResult::malformed: return "site-malformed";
        case SiteResult::differs: break;
    }
    return "site-differs";
}

// Checks every site of a group (the module stops at the first that differs; all are shown
// here) and says whether the group would install.
bool check_group(const CodeSource &source, const ImageFile &img, const SiteGroup &group,
                 bool installs, Findings &f) {
    bool all = true;
    // One flag per site, by row, so a group may hold at most 16 sites. camera_parts reads the same
    // flags by its row constants.
    bool match[16] = {};
    for (uint32_t i = 0; i < group.count; ++i) {
        const SiteExpectation &e = group.sites[i];
        SiteFinding s;
        match[i] = wg_check_site(source, e, &s);
        // The site is checked before this line, so an earlier mismatch does not keep later sites
        // from being checked and listed.
        all = all && match[i];
        // A differing site is only a note; the loss is counted once, as a problem, by the group's
        // own finding below.
        add_finding(f, section, std::string(group.name) + ": " + subject(e),
                    match[i] ? Severity::ok : Severity::note, match[i] ? "matches" : "differs",
                    site_detail(img, e, s), "", 0, match[i] ? "" : site_code(s));
    }
    // Stays empty for every group but the camera's, and also when all camera sites match, which
    // meets what camera_parts expects of its caller.
    const std::string part = group.sites == camera_sites && !all ? camera_parts(match) : "";
    const GroupOff &off = group_off(group);
    // Whether the group would be installed at all is asked first: when it would not, the result is
    // "not run" even if its sites match.
    const char *result = !installs ? "not run" : all ? "matches" : "differs";
    std::string detail = !installs       ? "the module stays out of this game, so no group is installed"
                         : all           ? "every site holds what the module expects"
                         : !part.empty() ? part
                                         : std::string("a site differs: the module leaves this to the game, so ") + off.seen;
    // A group that is not run is no problem of its own, since the refused build or the unusable
    // game palette has already been reported as one.
    add_finding(f, section, group.name, all || !installs ? Severity::ok : Severity::problem, result, detail, "", 0,
                all || !installs ? "" : part.empty() ? off.code : "camera-partial");
    // Speaks of the sites alone, whatever installs says, and is false for a camera group that
    // installs in part; the caller combines it with installs.
    return all;
}

// The game's own palette, from the "PALETTE" bitmap resource found in the file as the
// system finds it in the running game.
void check_stock_palette(CheckContext &c, Findings &f) {
    uint32_t address = 0, size = 0;
    std::vector<uint8_t> image;
    // Starts as "no resource", so a failed lookup below needs no branch of its own: stock_reason
    // gets this value.
    StockRead read{StockResult::no_resource, {}, 0};
    if (wgimg_resource(&c.game, "BMP", "PALETTE", &address, &size)) {
        // A resource larger than the file cannot be loaded whole.
        const bool fits = size != 0 && size <= c.game_bytes.size();
        if (fits) image.resize(size);
        const bool loaded = fits && wgimg_read(&c.game, address, image.data(), size);
        // A resource that was found but could not be loaded is passed as a null pointer, so the
        // reader decides the result in that case too. The colours go into the shared
        // palette_state.
        wg12_stock_palette(loaded ? image.data() : nullptr, size, &palette_state.stock, &read);
    }
    c.stock_ready = read.result == StockResult::ready;
    const Reason why = stock_reason(read);
    add_finding(f, section, "game palette", c.stock_ready ? Severity::ok : Severity::problem,
                c.stock_ready ? "usable" : "unusable",
                c.stock_ready ? "its \"PALETTE\" bitmap resource holds 256 colours, entry 253 magenta"
                              : why.text + "; the module stays out of the game",
                "", 0, why.code);
}

}  // namespace

// Fills the context that later checks rely on: the parsed image, gate_passed, stock_ready and
// clothing_ready. Returns 0 when the executable cannot be read or parsed and 1 otherwise, even for
// a build the module refuses. Run it before check_companion, which may clear clothing_ready; in
// the other order this function would set it again.
int check_game_build(CheckContext &c, Findings &f) {
    // The bytes are kept in the context beside the parsed image because sites and resources are
    // still read through that image afterwards.
    if (!read_whole(c.root + "Wigglings.exe", c.game_bytes)) return 0;
    ImageFault fault;
    if (!wgimg_parse(c.game_bytes.data(), uint32_t(c.game_bytes.size()), &c.game, &fault)) {
        add_finding(f, section, "Wigglings.exe", Severity::problem, "unreadable", fault_text(fault), "", 0,
                    "exe-unreadable");
        return 0;
    }
    const ImageFile &img = c.game;
    const CodeSource source{read_image, &img};

    const bool based = img.image_base == game_image_base;
    // Both flags matter: the system moves an image only if it asks for a dynamic base and still
    // has its relocations. With the relocations stripped, the dynamic base flag has no effect and
    // the base counts as fixed.
    const bool relocatable = (img.dll_characteristics & image_dynamic_base) != 0 &&
                             (img.characteristics & image_relocs_stripped) == 0;
    add_finding(f, section, "image base", based && !relocatable ? Severity::ok : Severity::note,
                based ? "matches" : "differs",
                !based        ? hex32(img.image_base) + "; the module knows only the build at " + hex32(game_image_base)
                : relocatable ? hex32(img.image_base) + ", but the system may load it elsewhere, and then the module stays out"
                              : hex32(img.image_base) + ", fixed",
                "", 0, !based ? "base-differs" : relocatable ? "base-movable" : "");

    bool entries = true;
    // Every entry is checked even after one has failed, so the report lists all that differ.
    for (const SiteExpectation &e : gate_sites) {
        SiteFinding s;
        const bool match = wg_check_site(source, e, &s);
        entries = entries && match;
        add_finding(f, section, "entry: " + subject(e), match ? Severity::ok : Severity::note,
                    match ? "matches" : "differs", site_detail(img, e, s), "", 0, match ? "" : site_code(s));
    }
    // Only the base and the entries decide. An image that may be moved has its note above but
    // still passes here, as its file holds the expected base.
    c.gate_passed = based && entries;
    add_finding(f, section, "build", c.gate_passed ? Severity::ok : Severity::problem,
                c.gate_passed ? "known" : "refused",
                c.gate_passed ? "the build the module knows: it installs its hooks"
                              : "not the build the module knows: it installs nothing and the game keeps its own colours",
                "", 0, c.gate_passed ? "" : "build-unknown");

    // Has to come before the loop, which reads the stock_ready it sets.
    check_stock_palette(c, f);
    for (const SiteGroup &group : site_groups) {
        const bool installs = c.gate_passed && c.stock_ready;
        const bool matches = check_group(source, img, group, installs, f);
        // Garments get their palettes only if the clothing group would be installed and every one
        // of its sites matches.
        if (group.sites == clothing_call_sites) c.clothing_ready = installs && matches;
    }
    return 1;
}
