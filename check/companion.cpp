// The companion module "Wigglings+.toy": whether it is the build whose night palette the
// module knows, read from its file at the offsets the module reads in memory.
#include "check.h"
#include "clothing/plus_circle.h"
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

}  // namespace

// Reports each part on its own: a marker that differs does not keep the night palette or the
// circle handler from being checked. Every finding here is ok or a note, so the companion alone
// cannot change the exit status.
void check_companion(CheckContext &c, Findings &f) {
    const std::string file = c.root + "Resource\\Toyz\\" + companion_file_name;
    std::vector<uint8_t> bytes;
    // Listing comes before reading, so that a folder without the companion gives an ok "absent",
    // while a file that is there but fails to read or parse gives a note.
    if (!is_listed(file)) {
        add_finding(f, section, companion_file_name, Severity::ok, "absent",
                    "not in the toy folder: nights are not shown with night palettes");
        return;
    }
    ImageFile img;
    // bytes stays in scope as long as img, since the later reads are handed only img.
    if (!read_whole(file, bytes) || !wgimg_parse(bytes.data(), uint32_t(bytes.size()), &img, nullptr)) {
        add_finding(f, section, companion_file_name, Severity::note, "unreadable",
                    "it cannot be read as a module: the game cannot load it either");
        return;
    }
    const CodeSource source{read_image, &img};
    // The offsets count from the image base, and wgimg_read takes full addresses: with a base of
    // 0x10000000, an offset of 0x1000 is read at 0x10001000.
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
                          hex_bytes(s.found, s.shown) + ": another build, whose nights show the day palettes");

    palette_t night{};
    const bool read = wgimg_read(&img, base + companion_palette_offset, night.data(), sizeof night);
    // When the palette could not be read, the && stops before night is compared. The digest stays
    // empty then, and the text chosen for that case does not use it.
    const bool known = read && known_night_palette(&night);
    const std::string digest = read ? hex32(palette_recognition(&night)) : std::string();
    add_finding(f, section, "night palette at +" + hex32(companion_palette_offset),
                known ? Severity::ok : Severity::note, known ? "known" : "unknown",
                !read    ? "not in the file"
                : known  ? "recognition digest " + digest + ", the known one"
                         : "recognition digest " + digest + ", expected " + hex32(night_palette_digest) +
                               ": at night the module shows the day palettes");

    SiteFinding circle;
    // The file tells only whether the handler is the known one, not whether the companion will
    // take the circle call in the running game, hence the "when" and "if" in the texts.
    const bool handler = wg_check_site(source, plus_circle_site(base), &circle);
    add_finding(f, section, "clothing circle handler at +" + hex32(plus_circle_offset),
                handler ? Severity::ok : Severity::note, handler ? "known" : "unknown",
                handler ? "recognition digest " + hex32(circle.value) +
                              ", the known one: when the companion takes the game's circle call, the module "
                              "chains it and keeps clothing"
                : circle.result == SiteResult::unreadable
                    ? std::string("not in the file: a companion that takes the game's circle call makes the "
                                  "module leave clothing to the game")
                    : "recognition digest " + hex32(circle.value) + ", expected " + hex32(plus_circle_digest) +
                          ": if this companion takes the game's circle call, the module leaves clothing to the game");
}

