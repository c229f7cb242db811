// Every palette bitmap under Resource\Palettes: whether the module's reader takes its colour
// table and why not, how many colours it has, how many come from the game's own palette,
// and whether a "[Palette]" section can name it at all.
#include <cstring>

#include "check.h"
#include "palettes/palette_table.h"
#include "palettes/section_palette.h"
#include "reasons.h"

namespace {

constexpr char section[] = "palettes";
constexpr char folder[] = "Resource\\Palettes\\";

bool ends_in_bmp(const std::string &name) {
    if (name.size() <= 4) return false;
    const std::string tail = name.substr(name.size() - 4);
    return tail[0] == '.' && (tail[1] | 0x20) == 'b' && (tail[2] | 0x20) == 'm' && (tail[3] | 0x20) == 'p';
}

// 1 when a "[Palette]" section can give exactly this name: the section reader, run over
// the section a modder would write, must return it unchanged.
bool nameable(const std::string &name) {
    const std::string text = "[Palette]\r\n" + name + "\r\n";
    char out[palette_name_capacity];
    return pb_read_palette_name(reinterpret_cast<const uint8_t *>(text.data()), uint32_t(text.size()), out,
                                palette_name_capacity) == 1 &&
           name == out;
}

}  // namespace

void check_palette_files(CheckContext &c, Findings &f) {
    uint32_t count = 0;
    for (const ListedFile &listed : list_files(c.root + folder + "*.bmp")) {
        const std::string &file = listed.name;
        if (!ends_in_bmp(file)) continue;
        ++count;
        if (listed.folder) {
            add_folder_finding(f, section, file, "a [Palette] section naming " + file.substr(0, file.size() - 4) +
                                                     " gets no palette from it");
            continue;
        }
        PaletteFile p{file.substr(0, file.size() - 4), false, {}};
        BitmapRead read;
        p.usable = read_palette_bitmap((c.root + folder + file).c_str(), &p.colours, &read) != 0;
        std::string detail;
        Reason why{"", ""};
        if (p.usable) {
            const uint32_t colours = read.bmp.colours;
            detail = std::to_string(colours) + (colours == 1 ? " colour" : " colours");
            detail += colours == 256 ? ", none from the game's palette"
                                     : "; entries " + std::to_string(colours) + " to 255 (" +
                                           std::to_string(256 - colours) + ") come from the game's palette";
        } else {
            why = bitmap_reason(read, "", Listed::file);
            detail = why.text;
        }
        const bool named = nameable(p.name);
        if (!named && !*why.code) why.code = "not-nameable";
        if (!named)
            detail += "; no [Palette] section can name it (a name holds only letters, digits, inner blanks, "
                      "'-' and '_', at most 79)";
        add_finding(f, section, file, p.usable && named ? Severity::ok : Severity::note,
                    p.usable ? "usable" : "refused", detail, p.name, 0, why.code);
        c.palette_files.push_back(p);
    }
    if (count == 0)
        add_finding(f, section, folder, Severity::ok, "none", "no palette bitmaps");
}
