// Which palette format a file holds, its colours as the palette a bitmap will carry, and
// the reasons of a refusal in words.
#include "formats.h"

#include <cstring>

#include "format_text.h"

namespace {

// 1 when the name ends in `extension` ('A'..'Z' folded).
bool ends_in(const char *name, const char *extension) {
    // With no name, detection rests on the signatures alone.
    if (!name) return false;
    const size_t n = std::strlen(name), e = std::strlen(extension);
    // Keeps the unsigned n - e below from wrapping when the name is shorter than the extension.
    if (n < e) return false;
    for (size_t i = 0; i < e; ++i) {
        char c = name[n - e + i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        // Only the name is folded, so callers must pass the extension in lower case.
        if (c != extension[i]) return false;
    }
    return true;
}

// Whether the bytes at offset `at` equal the text; a file too short to hold it there simply does
// not match.
bool signature(const uint8_t *data, uint32_t size, uint32_t at, const char *text) {
    const size_t n = std::strlen(text);
    return data && size >= at + n && std::memcmp(data + at, text, n) == 0;
}

// Ten entries at each end of the palette, which leaves 236 for the file to set.
bool fixed_entry(uint32_t index) { return index < 10 || index > 245; }

const char *format_name(PaletteFormat format) {
    switch (format) {
        case PaletteFormat::gpl: return "the GIMP palette";
        case PaletteFormat::jasc: return "the JASC-PAL palette";
        case PaletteFormat::act: return "the Adobe colour table";
        case PaletteFormat::paintnet: return "the Paint.NET palette";
        case PaletteFormat::bmp: return "the bitmap";
        case PaletteFormat::riff: return "the RIFF palette";
        case PaletteFormat::unknown: break;
    }
    return "the file";
}

}  // namespace

int refuse_at(FormatRead &read, FormatFault why, uint32_t line) {
    read.fault = why;
    read.line = line;
    return 0;
}

// Content is tried before the name, so a JASC-PAL file called "x.act" is still read as JASC-PAL.
PaletteFormat detect_format(const uint8_t *data, uint32_t size, const char *file_name) {
    // The text signatures are looked for after a byte order mark, as text_lines skips one too; the
    // binary ones must stand at offset 0.
    const uint32_t bom = signature(data, size, 0, "\xEF\xBB\xBF") ? 3 : 0;
    if (signature(data, size, 0, "BM")) return PaletteFormat::bmp;
    // RIFF is a container for many kinds of data, so the form type at offset 8 must also say it is
    // a palette.
    if (signature(data, size, 0, "RIFF") && signature(data, size, 8, "PAL ")) return PaletteFormat::riff;
    if (signature(data, size, bom, "GIMP Palette")) return PaletteFormat::gpl;
    if (signature(data, size, bom, "JASC-PAL")) return PaletteFormat::jasc;
    if (ends_in(file_name, ".act")) return PaletteFormat::act;
    if (ends_in(file_name, ".txt")) return PaletteFormat::paintnet;
    if (ends_in(file_name, ".gpl")) return PaletteFormat::gpl;
    if (ends_in(file_name, ".pal")) return PaletteFormat::jasc;
    if (ends_in(file_name, ".bmp")) return PaletteFormat::bmp;
    return PaletteFormat::unknown;
}

int read_palette_file(const uint8_t *data, uint32_t size, const char *file_name, const palette_t &stock,
                      palette_t &out, FormatRead &read) {
    // Starting from the stock colours fills whatever the file leaves out. A file of 16 colours
    // sets entries 0 to 15, then 0 to 9 are put back below, so only 10 to 15 come from the file
    // and 16 to 245 stay stock.
    palette_t colours = stock;
    // The readers set this again for themselves; for riff and unknown, which have no reader, it is
    // the only place the format is recorded.
    read = {detect_format(data, size, file_name), FormatFault::none, 0, 0, BmpCheck::usable};
    int ok = 0;
    switch (read.format) {
        case PaletteFormat::gpl: ok = read_gpl(data, size, colours, read); break;
        case PaletteFormat::jasc: ok = read_jasc(data, size, colours, read); break;
        case PaletteFormat::act: ok = read_act(data, size, colours, read); break;
        case PaletteFormat::paintnet: ok = read_paintnet(data, size, colours, read); break;
        case PaletteFormat::bmp: ok = read_bmp_table(data, size, colours, read); break;
        case PaletteFormat::riff: read.fault = FormatFault::riff; break;
        case PaletteFormat::unknown: read.fault = FormatFault::unknown; break;
    }
    if (!ok) return 0;
    // Runs after the reader, which fills from entry 0 and knows nothing of the fixed entries. The
    // file's colours for them are dropped, not moved to other indices.
    for (uint32_t i = 0; i < 256; ++i)
        if (fixed_entry(i)) colours[i] = stock[i];
    // The caller's palette is written only here, once nothing can fail any more.
    out = colours;
    return 1;
}

// The phrases start with "it" because format_fault_text returns them as the whole sentence for a
// refused bitmap. A value outside the list gets the general phrase at the end.
std::string bmp_check_text(BmpCheck check) {
    switch (check) {
        case BmpCheck::usable: return "usable";
        case BmpCheck::too_short: return "it is shorter than the 54 bytes of a bitmap's headers";
        case BmpCheck::not_bmp: return "it is not a BMP file (it does not begin with \"BM\")";
        case BmpCheck::header_size: return "its info header size is not 40 to 256 bytes";
        case BmpCheck::header_cut: return "it ends inside its info header";
        case BmpCheck::planes: return "its plane count is not 1";
        case BmpCheck::not_8bit: return "it is not an 8-bit bitmap";
        case BmpCheck::compressed: return "it is compressed; only uncompressed bitmaps are read";
        case BmpCheck::too_many_colours: return "it says it uses more than 256 colours";
        case BmpCheck::pixels_past_end: return "its pixel data would start past the end of the file";
        case BmpCheck::table_in_pixels: return "its colour table runs into its pixel data";
        case BmpCheck::table_cut: return "its colour table is cut short";
        case BmpCheck::width: return "its width is not above 0";
        case BmpCheck::height: return "its height is 0";
    }
    return "it is refused";
}

std::string format_fault_text(const FormatRead &read) {
    const std::string it = format_name(read.format);
    const std::string at = read.line ? " (line " + std::to_string(read.line) + ")" : "";
    switch (read.fault) {
        case FormatFault::none: return it + " is usable";
        case FormatFault::unknown:
            return "it is not a palette file the tool reads: a GIMP .gpl, JASC-PAL .pal, Adobe .act, "
                   "Paint.NET .txt or 8-bit .bmp";
        case FormatFault::riff: return "it is a Microsoft RIFF palette; save it as JASC-PAL .pal or GIMP .gpl";
        case FormatFault::header: return it + " does not start with its format's header" + at;
        case FormatFault::line: return it + " holds a line that is not a colour" + at;
        case FormatFault::value: return it + " holds a colour value above 255" + at;
        case FormatFault::count: return it + " gives a colour count outside 1 to 256";
        case FormatFault::truncated:
            // A colour table has no lines or header to point at, so its size is given as the
            // reason instead.
            return read.format == PaletteFormat::act
                       ? it + " is cut short: it has fewer than the 768 bytes of 256 colours"
                       : it + " is cut short" + at;
        case FormatFault::too_many:
            if (read.format == PaletteFormat::act) return it + " is longer than 772 bytes";
            if (read.format == PaletteFormat::jasc) return it + " holds more colours than its header says" + at;
            return it + " holds more colours than a palette has" + at;
        case FormatFault::no_colours: return it + " holds no colour";
        // read.bmp has a meaning only with this fault; read_bmp_table sets the two together.
        case FormatFault::bitmap: return bmp_check_text(read.bmp);
    }
    return it + " is refused";
}
