// GIMP palettes (.gpl): the line "GIMP Palette", optional "Name:" and "Columns:" lines and
// '#' comments, then one colour a line: red, green and blue 0..255 and an optional name.
#include "formats.h"
#include "format_text.h"

namespace {

constexpr char header[] = "GIMP Palette";

}  // namespace

int read_gpl(const uint8_t *data, uint32_t size, palette_t &out, FormatRead &read) {
    read = {PaletteFormat::gpl, FormatFault::none, 0, 0, BmpCheck::usable};
    TextLines lines = text_lines(data, size);
    const uint8_t *line;
    uint32_t length;
    if (!next_line(lines, &line, &length) || !starts_with(line, length, header))
        return refuse_at(read, FormatFault::header, 1);
    // Colours collect here first, because a fault can turn up after many good lines and out must
    // then be untouched.
    palette_t colours{};
    uint32_t count = 0;
    while (next_line(lines, &line, &length)) {
        trim(&line, &length);
        if (length == 0 || line[0] == '#' || starts_with(line, length, "Name:") ||
            starts_with(line, length, "Columns:"))
            continue;
        uint32_t rgb[3];
        bool over;
        // "12 34" as the last line with no line break counts as truncated; the same text followed
        // by a line break is a bad line.
        if (!three_numbers(line, length, rgb, &over))
            return refuse_at(read, line_cut(lines) ? FormatFault::truncated : FormatFault::line, lines.line);
        if (over) return refuse_at(read, FormatFault::value, lines.line);
        // Tested before storing, so the 257th colour is refused while blank lines and comments
        // after the 256th still pass.
        if (count == 256) return refuse_at(read, FormatFault::too_many, lines.line);
        // 255 128 0 becomes 0xFF8000.
        colours[count++] = rgb[0] << 16 | rgb[1] << 8 | rgb[2];
    }
    if (count == 0) return refuse_at(read, FormatFault::no_colours, lines.line);
    for (uint32_t i = 0; i < count; ++i) out[i] = colours[i];
    read.colours = count;
    return 1;
}
