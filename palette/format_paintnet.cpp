// Paint.NET palettes (.txt): one colour a line as eight hexadecimal digits AARRGGBB (the
// alpha is not used) or six RRGGBB; lines starting with ';' are comments.
#include "formats.h"
#include "format_text.h"

namespace {

int hex(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

int read_paintnet(const uint8_t *data, uint32_t size, palette_t &out, FormatRead &read) {
    read = {PaletteFormat::paintnet, FormatFault::none, 0, 0, BmpCheck::usable};
    TextLines lines = text_lines(data, size);
    const uint8_t *line;
    uint32_t length;
    palette_t colours{};
    uint32_t count = 0;
    while (next_line(lines, &line, &length)) {
        trim(&line, &length);
        if (length == 0 || line[0] == ';') continue;
        // Seven digits at the very end of the text, with no line break, count as a file cut short;
        // nine digits, or seven followed by a line break, are a bad line.
        if (length != 8 && length != 6)
            return refuse_at(read, line_cut(lines) && length < 8 ? FormatFault::truncated : FormatFault::line, lines.line);
        uint32_t value = 0;
        for (uint32_t i = 0; i < length; ++i) {
            const int h = hex(line[i]);
            if (h < 0) return refuse_at(read, FormatFault::line, lines.line);
            // Eight digits of four bits fill the 32 bits exactly, so nothing is shifted out.
            value = value << 4 | uint32_t(h);
        }
        // The digits are checked first, so a malformed line after 256 colours is reported as a bad
        // line, not as one colour too many.
        if (count == 256) return refuse_at(read, FormatFault::too_many, lines.line);
        // Drops the alpha: 80FF8000 is stored as 0xFF8000.
        colours[count++] = value & 0x00FFFFFF;
    }
    if (count == 0) return refuse_at(read, FormatFault::no_colours, lines.line);
    for (uint32_t i = 0; i < count; ++i) out[i] = colours[i];
    read.colours = count;
    return 1;
}
