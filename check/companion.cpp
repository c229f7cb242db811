// The companion module "Wigglings+.toy": whether it is the build whose night palette the
// module knows, read from its file at the offsets the module reads in memory, and whether
// it takes the game's circle call, and with which handler.
#include <cstring>

#include "check.h"
#include "clothing/plus_circle.h"
#include "patching/group_sites.h"
#include "patching/site_checks.h"
#include "present/companion_night.h"
#include "present/relay_core.h"
#include "reasons.h"

namespace {

constexpr char section[] = "companion";

// Lets wg_check_site read from the file through a CodeSource: context is the ImageFile that the
// source carries, and address is a full address, image base included.
int read_image(const void *context, uint32_t address, void *out, uint32_t length) {
    return wgimg_read(static_cast<const ImageFile *>(context), address, out, length);
}

// 1 when the bytes hold the 32-bit little-endian `value`: a scan for its second byte, then
// a comparison around each one found.
bool holds_word(const uint8_t *from, const uint8_t *end, uint32_t value) {
    uint8_t word[4];
    std::memcpy(word, &value, 4);
    for (const uint8_t *p = from; end - p >= 4;) {
        const auto *hit = static_cast<const uint8_t *>(std::memchr(p + 1, word[1], size_t(end - p - 3)));
        if (!hit) return false;
        if (std::memcmp(hit - 1, word, 4) == 0) return true;
        p = hit;
    }
    return false;
}

// 1 when the file's sections hold the address of the game's circle call or of its
// displacement: the code a companion needs to point that call at a handler of its own.
// The game loads at its one fixed base, so a companion that takes the call names it so.
bool names_circle_site(const ImageFile &img) {
    const uint32_t site = clothing_call_sites[clothing_circle_row].address;
    for (uint32_t i = 0; i < img.section_count; ++i) {
        const ImageSection &s = img.sections[i];
        const uint8_t *from = img.bytes + s.raw_offset, *end = from + s.stored;
        if (holds_word(from, end, site) || holds_word(from, end, site + 1)) return true;
    }
    return false;
}

// The circle call, as the module finds it once the companion is loaded: left to the game's
// circle routine, or led to the companion's handler, which the module chains when it is the
// known one and otherwise answers by leaving clothing to the game.
void check_circle(CheckContext &c, const ImageFile &img, const CodeSource &source, Findings &f) {
    const std::string call = "the game's circle call at " + hex32(clothing_call_sites[clothing_circle_row].address);
    if (!names_circle_site(img)) {
        add_finding(f, section, "circle call", Severity::ok, "untouched",
                    "it does not take " + call + ", so the module keeps clothing");
        return;
    }
    SiteFinding circle;
    const bool known = wg_check_site(source, plus_circle_site(img.image_base), &circle) != 0;
    const std::string subject = "clothing circle handler at +" + hex32(plus_circle_offset);
    if (known) {
        add_finding(f, section, subject, Severity::ok, "chained",
                    "it takes " + call + "; recognition digest " + hex32(circle.value) +
                        ", the known one: the module chains it and keeps clothing");
        return;
    }
    const std::string found = circle.result == SiteResult::unreadable
                                  ? "its handler is not in the file"
                                  : "recognition digest " + hex32(circle.value) + ", expected " + hex32(plus_circle_digest);
    // Only a game the module goes into has clothing to lose.
    const bool loses = c.clothing_ready;
    c.clothing_ready = false;
    add_finding(f, section, subject, loses ? Severity::problem : Severity::note, "taken",
                "it takes " + call + "; " + found + ": the module leaves clothing to the game, so garments show in "
                "their baby's colours",
                "", 0, "circle-taken");
}

}  // namespace

void check_companion(CheckContext &c, Findings &f) {
    const std::string file = c.root + "Resource\\Toyz\\" + companion_file_name;
    std::vector<uint8_t> bytes;
    if (listed_as(file) != Listed::file) {
        add_finding(f, section, companion_file_name, Severity::ok, "absent",
                    "not in the toy folder: nights are not shown with night palettes");
        return;
    }
    c.companion = true;
    ImageFile img;
    if (!read_whole(file, bytes) || !wgimg_parse(bytes.data(), uint32_t(bytes.size()), &img, nullptr)) {
        add_finding(f, section, companion_file_name, Severity::note, "unreadable",
                    "it cannot be read as a module: the game cannot load it either", "", 0, "companion-unreadable");
        c.companion = false;
        return;
    }
    const CodeSource source{read_image, &img};
    const uint32_t base = img.image_base;

    const SiteExpectation mark{Expect::bytes, base + companion_marker_offset, sizeof companion_marker,
                               companion_marker, 0, "build marker"};
    SiteFinding s;
    const bool marked = wg_check_site(source, mark, &s);
    add_finding(f, section, "build marker at +" + hex32(companion_marker_offset),
                marked ? Severity::ok : Severity::note, marked ? "matches" : "differs",
                marked ? hex_bytes(s.found, s.shown)
                : s.result == SiteResult::unreadable
                    ? std::string("not in the file: another build, whose nights show the day palettes")
                    : "expected " + hex_bytes(companion_marker, s.shown) + " / found " +
                          hex_bytes(s.found, s.shown) + ": another build, whose nights show the day palettes",
                "", 0, marked ? "" : "marker-differs");

    palette_t night{};
    const bool read = wgimg_read(&img, base + companion_palette_offset, night.data(), sizeof night);
    const bool known = read && known_night_palette(&night);
    const std::string digest = read ? hex32(palette_recognition(&night)) : std::string();
    add_finding(f, section, "night palette at +" + hex32(companion_palette_offset),
                known ? Severity::ok : Severity::note, known ? "known" : "unknown",
                !read    ? "not in the file: at night the module shows the day palettes"
                : known  ? "recognition digest " + digest + ", the known one"
                         : "recognition digest " + digest + ", expected " + hex32(night_palette_digest) +
                               ": at night the module shows the day palettes",
                "", 0, known ? "" : "night-palette-unknown");

    check_circle(c, img, source, f);
}
