// The name rules of garment files: the name a garment record carries becomes the file name
// under "Resource\Clothes\" that the garment cache is keyed by. Platform-free.
#pragma once
#include <cstdint>

#include "clothing/clothing_state.h"

constexpr uint32_t garment_name_scan = 64;   // a name ends within its first 64 bytes

// Normalises the garment name at `name`, of which `available` bytes may be read: the name
// must end (NUL) within its first 64 bytes and hold no control byte; its base (after the
// last '/' or '\') must not be empty, hold none of " * : < > ? |, start with '.' or end
// with '.' or a blank. The base, with ".clo" appended unless it already ends so (letter
// case ignored) in more than three characters, goes to `out` (garment_name_capacity
// bytes). 1, or 0 with `out` holding the empty string.
int wg18_garment_name(const uint8_t *name, uint32_t available, char *out);

// Why wg18_garment_name refused a name.
enum class GarmentNameFault : uint8_t {
    none,
    no_end,        // no NUL within the first 64 bytes
    control,       // a control byte
    empty,         // the name, or its base, is empty
    character,     // one of " * : < > ? | in the base
    leading_dot,   // the base starts with '.'
    trailing,      // the base ends with '.' or a blank
};

struct GarmentNameCheck {
    GarmentNameFault fault;
    uint8_t character;   // the refused byte (control, character)
};

// wg18_garment_name, saying in *check (which may be null) why a name was refused.
int wg18_garment_name_check(const uint8_t *name, uint32_t available, char *out, GarmentNameCheck *check);
