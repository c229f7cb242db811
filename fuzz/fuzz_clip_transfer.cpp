// Fuzzes the clipping of copy rectangles with arbitrary geometry: twelve little-endian
// int32 (source and destination rectangles, origin, plane width and height). An accepted
// transfer must lie inside the plane and below 0x8000 at the destination, and keep the
// source-to-destination offset of the rectangles; its rows are then copied out of a plane
// allocated at exactly its size, so that any access beyond it is caught.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "render/visible_core.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const GameRect source{word(data, size, 0), word(data, size, 1), word(data, size, 2),
                          word(data, size, 3)};
    const GameRect destination{word(data, size, 4), word(data, size, 5), word(data, size, 6),
                               word(data, size, 7)};
    const int32_t origin_x = word(data, size, 8), origin_y = word(data, size, 9);
    const int32_t plane_width = word(data, size, 10), plane_height = word(data, size, 11);

    Transfer t{};
    if (!wg17_clip_transfer(&source, &destination, origin_x, origin_y, plane_width,
                            plane_height, &t))
        return 0;

    const int64_t w = t.width, h = t.height;
    check(plane_width >= 1 && plane_width <= 8192 && plane_height >= 1 && plane_height <= 8192);
    check(w > 0 && h > 0 && t.src_x >= 0 && t.src_y >= 0 && t.dst_x >= 0 && t.dst_y >= 0);
    check(t.src_x + w <= plane_width && t.src_y + h <= plane_height);
    check(t.dst_x + w <= 0x8000 && t.dst_y + h <= 0x8000);
    check(w <= int64_t(source.right) - source.left && h <= int64_t(source.bottom) - source.top);
    // Trimming moves source and destination together.
    check(t.src_x - (int64_t(source.left) + origin_x) == t.dst_x - int64_t(destination.left));
    check(t.src_y - (int64_t(source.top) + origin_y) == t.dst_y - int64_t(destination.top));

    const size_t area = size_t(plane_width) * size_t(plane_height);
    if (area > (size_t(1) << 22)) return 0;
    std::unique_ptr<uint8_t[]> plane(new uint8_t[area]);
    std::memset(plane.get(), 0x5A, area);
    std::unique_ptr<uint8_t[]> copy(new uint8_t[size_t(w) * size_t(h)]);
    for (int64_t i = 0; i < h; ++i)
        std::memcpy(copy.get() + size_t(i) * size_t(w),
                    plane.get() + size_t(t.src_y + i) * size_t(plane_width) + size_t(t.src_x),
                    size_t(w));
    check(copy[0] == 0x5A);
    return 0;
}
