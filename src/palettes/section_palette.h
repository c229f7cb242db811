// Reader of the "[Palette]" text section of save, toy and garment files. Platform-free.
#pragma once
#include <cstdint>

constexpr uint32_t palette_name_capacity = 80;   // 79 characters and the terminator

// Why the reader refused the sections it found.
enum class SectionFault : uint8_t {
    none,
    empty_name,   // a section header with no name on the next line
    too_long,     // a name that does not fit in the caller's capacity
    conflict,     // a later section names another palette
};

struct SectionDetail {
    SectionFault fault;
    uint32_t offset;                      // of the token of the section that was refused
    char other[palette_name_capacity];    // the other name of a conflict
};

// Returns -1 (malformed or conflicting sections), 0 (no section) or the number of
// sections found, all naming the palette now in out.
int pb_read_palette_name(const uint8_t *data, uint32_t length, char *out, uint32_t capacity);

// The same; on -1 `detail` (which may be null) says which section was refused and why.
int pb_read_palette_detail(const uint8_t *data, uint32_t length, char *out, uint32_t capacity,
                           SectionDetail *detail);

// One "[Palette]" section header as the reader finds it.
struct SectionSpan {
    uint32_t token;         // offset of the token
    uint32_t name;          // offset of the name: after the line break and the blanks
    uint32_t name_length;   // as the reader takes it: at most 79 characters, trailing blanks removed
};

// Finds the first section header whose token starts at or after `from`: 1 with *span, 0
// when there is none. The reader above takes its sections from here.
int pb_next_section(const uint8_t *data, uint32_t length, uint32_t from, SectionSpan *span);

// 1 for the characters a palette name is made of: letters, digits, blanks, '-' and '_'.
int pb_name_char(uint8_t c);
