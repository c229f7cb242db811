/*
 * Splits a byte buffer into lines and picks numbers out of them without copying. text_lines sets
 * up the cursor, next_line advances it and hands out pointers into the caller's buffer, which must
 * therefore outlive them. line_cut describes the line taken last, so it is meaningful only after
 * next_line.
 */
#include "format_text.h"

#include <cstring>

namespace {

bool blank(uint8_t c) { return c == ' ' || c == '\t'; }
bool digit(uint8_t c) { return c >= '0' && c <= '9'; }

}  // namespace

TextLines text_lines(const uint8_t *data, uint32_t size) {
    TextLines lines{data, size, 0, 0};
    if (data && size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) lines.at = 3;
    return lines;
}

int next_line(TextLines &lines, const uint8_t **begin, uint32_t *length) {
    if (!lines.data || lines.at >= lines.size) return 0;
    const uint32_t start = lines.at;
    uint32_t end = start;
    while (end < lines.size && lines.data[end] != '\r' && lines.data[end] != '\n') ++end;
    lines.at = end;
    if (end < lines.size) {
        lines.at = end + 1;
        // A "\r\n" pair is stepped over as one break; otherwise an empty line would appear between
        // and the line numbers would run ahead.
        if (lines.data[end] == '\r' && lines.at < lines.size && lines.data[lines.at] == '\n') ++lines.at;
    }
    *begin = lines.data + start;
    *length = end - start;
    ++lines.line;
    return 1;
}

int line_cut(const TextLines &lines) {
    return lines.size > 0 && lines.at == lines.size && lines.data[lines.size - 1] != '\r' &&
           lines.data[lines.size - 1] != '\n';
}

void trim(const uint8_t **begin, uint32_t *length) {
    while (*length > 0 && blank((*begin)[0])) ++*begin, --*length;
    while (*length > 0 && blank((*begin)[*length - 1])) --*length;
}

int starts_with(const uint8_t *begin, uint32_t length, const char *text) {
    trim(&begin, &length);
    const uint32_t n = uint32_t(std::strlen(text));
    return length >= n && std::memcmp(begin, text, n) == 0;
}

int three_numbers(const uint8_t *begin, uint32_t length, uint32_t rgb[3], bool *over) {
    uint32_t at = 0;
    *over = false;
    for (int k = 0; k < 3; ++k) {
        while (at < length && blank(begin[at])) ++at;
        if (at >= length || !digit(begin[at])) return 0;
        uint32_t value = 0;
        while (at < length && digit(begin[at])) {
            // Stops growing once above 255, so the value never exceeds 2559 and a long run of
            // digits cannot overflow.
            if (value <= 255) value = value * 10 + uint32_t(begin[at] - '0');
            ++at;
        }
        if (at < length && !blank(begin[at])) return 0;   // "12x" or "12,": not a number
        // The loop goes on, so a line that is also malformed further along returns 0 instead.
        if (value > 255) *over = true;
        rgb[k] = value;
    }
    return 1;
}
