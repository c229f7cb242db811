// Reader of the "[Palette]" text section of save, toy and garment files. Platform-free.
#pragma once
#include <cstdint>

// Returns -1 (malformed or conflicting sections), 0 (no section) or the number of
// sections found, all naming the palette now in out.
int pb_read_palette_name(const uint8_t *data, uint32_t length, char *out, uint32_t capacity);
