// JASC-PAL palettes (Paint Shop Pro .pal): the lines "JASC-PAL", "0100" and the colour
// count, then exactly that many lines of red, green and blue 0..255.
#include "formats.h"
#include "format_text.h"

namespace {

// The trimmed line as a whole number of at most four digits; -1 when it is none.
int32_t small_number(const uint8_t *line, uint32_t length) {
    trim(&line, &length);
    if (length == 0 || length > 4) return -1;
    int32_t value = 0;
    for (uint32_t i = 0; i < length; ++i) {
        if (line[i] < '0' || line[i] > '9') return -1;
        value = value * 10 + (line[i] - '0');
    }
    return value;
}

}  // namespace

int read_jasc(const uint8_t *data, uint32_t size, palette_t &out, FormatRead &read) {
    read = {PaletteFormat::jasc, FormatFault::none, 0, 0, BmpCheck::usable};
    TextLines lines = text_lines(data, size);
    const uint8_t *line;
    uint32_t length;
    if (!next_line(lines, &line, &length) || !starts_with(line, length, "JASC-PAL"))
        return refuse_at(read, FormatFault::header, 1);
    if (!next_line(lines, &line, &length) || small_number(line, length) != 100)
        return refuse_at(read, FormatFault::header, 2);
    if (!next_line(lines, &line, &length)) return refuse_at(read, FormatFault::header, 3);
    const int32_t count = small_number(line, length);
    if (count < 1 || count > 256) return refuse_at(read, FormatFault::count, 3);
    palette_t colours{};
    for (int32_t i = 0; i < count; ++i) {
        if (!next_line(lines, &line, &length)) return refuse_at(read, FormatFault::truncated, lines.line + 1);
        uint32_t rgb[3];
        bool over;
        trim(&line, &length);
        if (!three_numbers(line, length, rgb, &over)) {
            // A last line cut short is a file cut short.
            return refuse_at(read, line_cut(lines) ? FormatFault::truncated : FormatFault::line, lines.line);
        }
        if (over) return refuse_at(read, FormatFault::value, lines.line);
        colours[uint32_t(i)] = rgb[0] << 16 | rgb[1] << 8 | rgb[2];
    }
    // Only blank lines may follow.
    while (next_line(lines, &line, &length)) {
        trim(&line, &length);
        if (length != 0) return refuse_at(read, FormatFault::too_many, lines.line);
    }
    for (int32_t i = 0; i < count; ++i) out[uint32_t(i)] = colours[uint32_t(i)];
    read.colours = uint32_t(count);
    return 1;
}
