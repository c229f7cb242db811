// Fuzzes composition with arbitrary transfers, palette counts, chair slot counts and
// output capacities over small planes. Layout: plane width and height (uint16 each, taken
// modulo 300 plus 1, or as 0 / -1 when flagged), a flag byte, the transfer (six int32),
// palette count, chair slot count and output capacity (uint32 each, the capacity modulo
// 2^18), then pixel bytes (index and owner pairs, repeated to fill the plane). Planes,
// palettes, chair table and output are allocated at exactly their sizes, so that any
// access beyond them is caught; counting alone must agree with composing.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "fuzz_input.h"
#include "render/visible_core.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Reader in{data, size};
    const uint32_t raw_w = in.take(2), raw_h = in.take(2);
    const uint32_t flags = in.take(1);
    int32_t plane_width = int32_t(1 + raw_w % 300), plane_height = int32_t(1 + raw_h % 300);
    if (flags & 0x01) plane_width = (flags & 0x02) ? 0 : -1;
    if (flags & 0x04) plane_height = (flags & 0x08) ? 0 : -1;
    Transfer t;
    t.src_x = int32_t(in.take(4));
    t.src_y = int32_t(in.take(4));
    t.dst_x = int32_t(in.take(4));
    t.dst_y = int32_t(in.take(4));
    t.width = int32_t(in.take(4));
    t.height = int32_t(in.take(4));
    const uint32_t palette_count = in.take(4);
    const uint32_t chair_count = in.take(4);
    const uint32_t capacity = in.take(4) % (1u << 18);

    const size_t area = plane_width > 0 && plane_height > 0
                            ? size_t(plane_width) * size_t(plane_height)
                            : 1;
    std::unique_ptr<uint8_t[]> indices(new uint8_t[area]), owner(new uint8_t[area]);
    const size_t rest = in.at < size ? size - in.at : 0;
    for (size_t p = 0; p < area; ++p) {
        indices[p] = rest ? data[in.at + (2 * p) % rest] : uint8_t(p);
        owner[p] = rest ? data[in.at + (2 * p + 1) % rest] : uint8_t(p * 7);
    }
    std::unique_ptr<palette_t> base(new palette_t);
    std::unique_ptr<palette_t[]> table(new palette_t[81]);
    for (uint32_t c = 0; c < 256; ++c) (*base)[c] = c;
    for (uint32_t k = 0; k < 81; ++k)
        for (uint32_t c = 0; c < 256; ++c) table[k][c] = (k << 8) | c;
    std::unique_ptr<ChairColors> chair(new ChairColors);
    for (uint32_t k = 0; k < 176; ++k) chair->slots[k] = uint8_t(k * 37 + 11);
    chair->count = chair_count;
    const ChairColors *chair_arg = (flags & 0x10) ? nullptr : chair.get();
    std::unique_ptr<uint32_t[]> output(new uint32_t[capacity ? capacity : 1]);
    uint32_t *output_arg = (flags & 0x20) ? nullptr : output.get();

    const int32_t n = wg26_compose_multi(indices.get(), owner.get(), plane_width, plane_height,
                                         &t, base.get(), table.get(), palette_count, chair_arg,
                                         output_arg, capacity);
    const int32_t counted = wg26_compose_multi(indices.get(), owner.get(), plane_width,
                                               plane_height, &t, base.get(), table.get(),
                                               palette_count, chair_arg, nullptr, capacity);
    if (n != counted || n < 0) std::abort();
    if (n > 0 && int64_t(n) > int64_t(t.width) * int64_t(t.height)) std::abort();
    return 0;
}
