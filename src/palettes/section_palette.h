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
