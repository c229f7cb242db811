// Helpers of the fuzz targets: 32-bit words and little-endian fields taken from the input
// (missing bytes read as 0), and a check that stops the run on a broken invariant.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "render/render_types.h"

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

// Little-endian fields taken from the input in order (missing bytes read as 0), then the
// bytes that are left.
struct Reader {
    const uint8_t *data;
    size_t size, at = 0;
    uint32_t take(size_t n) {
        uint32_t v = 0;
        for (size_t k = 0; k < n; ++k, ++at) v |= uint32_t(at < size ? data[at] : 0) << (8 * k);
        return v;
    }
    size_t left() const { return at < size ? size - at : 0; }
    const uint8_t *rest() const { return data + (at < size ? at : size); }
};

// A copy between two drawports as fourteen words: source and destination rectangles, the
// two origins, then the source and destination sizes (14 bits each, width in the low half).
struct CopyGeometry {
    GameRect source, destination;
    int32_t sox, soy, dox, doy, sw, sh, dw, dh;
};

inline CopyGeometry copy_geometry(const uint8_t *data, size_t size) {
    auto w = [&](size_t i) { return word(data, size, i); };
    return {{w(0), w(1), w(2), w(3)}, {w(4), w(5), w(6), w(7)}, w(8), w(9), w(10), w(11),
            w(12) & 0x3FFF, w(12) >> 16 & 0x3FFF, w(13) & 0x3FFF, w(13) >> 16 & 0x3FFF};
}
