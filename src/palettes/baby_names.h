// Baby names: the save header reader, name equality and the two readers of the name a
// baby object carries in the game. Platform-free.
#pragma once
#include <cstdint>

// 1 when a and b are equal with 'A'..'Z' folded to lower case on both sides; every other
// byte must be identical. Both must be NUL-terminated.
int wg17_name_equal(const char *a, const char *b);

// Reads a file-name-safe, NUL-terminated name of 1..capacity-1 characters from source.
// On 0, out (when given) holds the empty string.
int wg17_live_name(const uint8_t *source, uint32_t length, char *out, uint32_t capacity);

// Why wg17_live_name refused a name.
enum class NameFault : uint8_t {
    none,
    no_end,           // no terminator within the bytes it may read
    empty,            // the terminator comes first
    leading_blank,    // the name begins with a blank
    trailing,         // the name ends with '.' or a blank
    character,        // a control byte or one of \ / : * ? " < > |
};

struct NameCheck {
    NameFault fault;
    uint32_t at;        // offset of the refused character
    uint8_t character;  // the refused character
};

// wg17_live_name, saying in *check (which may be null) why a name was refused.
int wg17_live_name_check(const uint8_t *source, uint32_t length, char *out, uint32_t capacity,
                         NameCheck *check);

// The baby name in the header of a save image of `length` bytes: after the 16-bit save
// word, read by wg17_live_name_check. A save of fewer than 4 bytes has none (0, with no
// fault in *check).
int wg17_save_name(const uint8_t *save, uint32_t length, char *out, uint32_t capacity, NameCheck *check);

// 1 when the header name of the save image equals name.
int wg17_save_matches(const uint8_t *save, uint32_t length, const char *name);

// 1 when name stands at position of the first count window bytes, preceded by a length
// byte equal to its length or followed by a control byte (which a length byte that counts
// the terminator as well also needs).
int wg17_field_matches(const uint8_t *window, uint32_t count, uint32_t position, const char *name);

// Extracts the name of a tagged field (0x01 before start; name, blank, four digits, NUL).
// out is written only on 1.
int wg17_tagged_name(const uint8_t *window, uint32_t count, uint32_t start, char *out,
                     uint32_t capacity);
