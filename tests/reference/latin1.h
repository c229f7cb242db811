// A single-byte code page as the tests' stand-in for the game's: Latin-1, in the shape of
// the name conversion's decoder (the UTF-16 units and their count, -1 when they do not fit).
#pragma once
#include <cstdint>

inline int32_t latin1(const char *text, uint16_t *out, uint32_t capacity) {
    uint32_t n = 0;
    for (; text[n]; ++n) {
        if (n + 1 >= capacity) return -1;
        out[n] = uint8_t(text[n]);
    }
    out[n] = 0;
    return int32_t(n);
}
