// Helpers of the geometry fuzz targets: 32-bit words taken from the input (missing bytes
// read as 0) and a check that stops the run on a broken invariant.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

inline int32_t word(const uint8_t *data, size_t size, size_t i) {
    uint8_t b[4] = {};
    for (size_t k = 0; k < 4; ++k)
        if (4 * i + k < size) b[k] = data[4 * i + k];
    int32_t v;
    std::memcpy(&v, b, 4);
    return v;
}

inline void check(bool ok) {
    if (!ok) std::abort();
}
