// Fuzzes the background clip and row clearing with arbitrary geometry: fourteen
// little-endian int32 (source and destination rectangles, their origins, the two drawport
// sizes), then pixel bytes. An accepted transfer must lie inside both drawports, keep the
// offset between source and destination, and be no larger than the rectangles; each of its
// rows is then cleared on planes allocated at exactly the drawports' sizes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "present/relay_core.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const CopyGeometry g = copy_geometry(data, size);
    const GameRect &source = g.source, &destination = g.destination;
    const int32_t sox = g.sox, soy = g.soy, dox = g.dox, doy = g.doy;
    const int32_t sw = g.sw, sh = g.sh, dw = g.dw, dh = g.dh;

    Transfer t{};
    if (!wg23_background_transfer(&source, &destination, sox, soy, dox, doy, sw, sh, dw, dh, &t))
        return 0;
    const int64_t w = t.width, h = t.height;
    check(w > 0 && h > 0 && t.src_x >= 0 && t.src_y >= 0 && t.dst_x >= 0 && t.dst_y >= 0);
    check(t.src_x + w <= sw && t.src_y + h <= sh && t.dst_x + w <= dw && t.dst_y + h <= dh);
    check(w <= int64_t(source.right) - source.left && h <= int64_t(source.bottom) - source.top);
    check(t.src_x - (int64_t(source.left) + sox) == t.dst_x - (int64_t(destination.left) + dox));
    check(t.src_y - (int64_t(source.top) + soy) == t.dst_y - (int64_t(destination.top) + doy));

    const size_t sarea = size_t(sw) * size_t(sh), darea = size_t(dw) * size_t(dh);
    if (sarea > (size_t(1) << 20) || darea > (size_t(1) << 20)) return 0;
    std::unique_ptr<uint8_t[]> from(new uint8_t[sarea]), to(new uint8_t[darea]);
    std::unique_ptr<uint8_t[]> owner(new uint8_t[darea]), indices(new uint8_t[darea]);
    const uint8_t fill = size > 56 ? data[56] : 0;
    std::memset(from.get(), fill, sarea);
    std::memset(to.get(), fill, darea);
    std::memset(owner.get(), 1, darea);
    std::memset(indices.get(), 0, darea);
    if (size > 57) to[data[57] % darea] ^= 1;   // maybe one differing pixel
    int64_t cleared = 0;
    for (int64_t y = 0; y < h; ++y) {
        const size_t s = size_t(t.src_y + y) * sw + t.src_x, d = size_t(t.dst_y + y) * dw + t.dst_x;
        const int32_t n = wg23_background_clear_row(owner.get() + d, indices.get() + d,
                                                    from.get() + s, to.get() + d, t.width);
        check(n == -1 || n == t.width);
        if (n > 0) cleared += n;
    }
    check(cleared <= w * h);
    return 0;
}
