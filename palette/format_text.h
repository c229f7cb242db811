// Lines and numbers of the text palette formats. Platform-free.
#pragma once
#include <cstdint>

// The lines of a text, one at a time: "\r\n", "\n" and "\r" end a line; a UTF-8 byte order
// mark before the first line is skipped.
struct TextLines {
    const uint8_t *data;
    uint32_t size;
    uint32_t at;
    uint32_t line;   // number of the line last taken, counted from 1
};

TextLines text_lines(const uint8_t *data, uint32_t size);
// 1 with the next line (without its line break) in [*begin, *begin + *length), 0 at the end.
int next_line(TextLines &lines, const uint8_t **begin, uint32_t *length);

// 1 when the line last taken ends the text with no line break after it: a file cut there may
// have been cut short.
int line_cut(const TextLines &lines);

// The line with blanks and tabs removed at both ends.
void trim(const uint8_t **begin, uint32_t *length);
// 1 when the line, trimmed, starts with `text`.
int starts_with(const uint8_t *begin, uint32_t length, const char *text);

// Three whole numbers separated by blanks or tabs at the start of the line (what follows,
// after a blank, is left alone): 1 with them in rgb, 0 when there are not three. A number
// above 255 gives 1 with *over set.
int three_numbers(const uint8_t *begin, uint32_t length, uint32_t rgb[3], bool *over);
