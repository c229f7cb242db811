// Helpers of the fuzz targets: 32-bit words and little-endian fields taken from the input
// (missing bytes read as 0), a check that stops the run on a broken invariant, and a
// random image of game memory read through the guarded-read interface.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "patching/site_checks.h"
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

// `size` bytes of game memory at game address `base`, given to kernels through the
// guarded-read interface (CodeSource), as the module gives them the guarded read. A read
// that is not wholly inside fails, as a guarded read of unmapped memory does. The bytes
// are an exact copy, so a kernel that reads beyond what it was given is caught.
struct MemoryImage {
    uint32_t base;
    size_t size;
    std::unique_ptr<uint8_t[]> bytes;

    MemoryImage(uint32_t at, const uint8_t *data, size_t n)
        : base(at), size(uint64_t(at) + n > (uint64_t(1) << 32) ? size_t((uint64_t(1) << 32) - at) : n),
          bytes(new uint8_t[size ? size : 1]) {
        if (size) std::memcpy(bytes.get(), data, size);
    }
    bool holds(uint64_t address, uint64_t length) const {
        return address >= base && address - base + length <= size;
    }
    uint8_t *at(uint32_t address) const { return bytes.get() + (address - base); }
    static int read(const void *context, uint32_t address, void *out, uint32_t length) {
        const MemoryImage &m = *static_cast<const MemoryImage *>(context);
        if (length == 0 || !m.holds(address, length)) return 0;
        std::memcpy(out, m.at(address), length);
        return 1;
    }
    CodeSource source() const { return {read, this}; }
};
