// Fuzzes composition with arbitrary transfers, palette counts, chair slot counts and
// output capacities over small planes. Layout: plane width and height (uint16 each, taken
// modulo 300 plus 1, or as 0 / -1 when flagged), a flag byte, the transfer (six int32),
// palette count, chair slot count and output capacity (uint32 each, the capacity modulo
// 2^18), then pixel bytes (index and owner pairs, repeated to fill the plane). Planes,
// palettes, chair table, live rows and outputs are allocated at exactly their sizes, so that
// any access beyond them is caught. Counting alone must agree with composing, the colours
// with the plain rule, and the table kernels (rows further apart, and the refresh from
// live rows fused in) with both.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "reference/compose_reference.h"
#include "render/compose_table.h"
#include "render/visible_core.h"

namespace {

struct Reader {
    const uint8_t *data;
    size_t size, at = 0;
    uint32_t take(size_t n) {
        uint32_t v = 0;
        for (size_t k = 0; k < n; ++k, ++at) v |= uint32_t(at < size ? data[at] : 0) << (8 * k);
        return v;
    }
};

}  // namespace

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

    // A transfer the kernels accept lies in the plane; then the rule decides every colour.
    const bool inside = plane_width > 0 && plane_height > 0 && t.src_x >= 0 && t.src_y >= 0 &&
                        t.width > 0 && t.height > 0 &&
                        int64_t(t.src_x) + t.width <= plane_width &&
                        int64_t(t.src_y) + t.height <= plane_height;
    const bool fits = inside && int64_t(t.width) * t.height <= int64_t(capacity);
    if (!fits) {
        if (n != 0) std::abort();
        return 0;
    }
    const size_t pixels = size_t(t.width) * size_t(t.height);
    std::unique_ptr<uint32_t[]> want(new uint32_t[pixels]);
    const int32_t expected = reference_compose(indices.get(), owner.get(), plane_width, t,
                                               *base, table.get(), palette_count, chair_arg,
                                               want.get());
    if (n != expected) std::abort();
    if (output_arg != nullptr && std::memcmp(output.get(), want.get(), pixels * 4) != 0)
        std::abort();

    // Rows `pitch` apart, into an output that ends with the transfer's last pixel.
    std::unique_ptr<ComposeTable> colours(new ComposeTable);
    wg26_fill_compose_rows(colours.get(), 0, 255, base.get(), table.get(), palette_count,
                           chair_arg);
    const int32_t pitch = t.width + int32_t(palette_count % 5);
    const size_t spread = size_t(t.height - 1) * size_t(pitch) + size_t(t.width);
    std::unique_ptr<uint32_t[]> rows(new uint32_t[spread]);
    if (wg26_compose_table(colours.get(), indices.get(), owner.get(), plane_width, plane_height,
                           &t, rows.get(), pitch, uint32_t(spread)) != expected)
        std::abort();
    for (int32_t i = 0; i < t.height; ++i)
        if (std::memcmp(rows.get() + size_t(i) * pitch, want.get() + size_t(i) * t.width,
                        size_t(t.width) * 4) != 0)
            std::abort();

    // Live rows as long as the transfer's columns need: the planes as the refresh leaves
    // them, composed.
    const int32_t live_pitch = t.src_x + t.width + int32_t(chair_count % 3);
    std::unique_ptr<uint8_t[]> live(new uint8_t[size_t(live_pitch) * size_t(t.height)]);
    for (size_t k = 0; k < size_t(live_pitch) * size_t(t.height); ++k)
        live[k] = rest ? uint8_t(data[in.at + (3 * k) % rest] ^ (k % 5 == 0 ? 1 : 0)) : 0;
    std::unique_ptr<uint8_t[]> fresh_indices(new uint8_t[area]), fresh_owner(new uint8_t[area]);
    std::memcpy(fresh_indices.get(), indices.get(), area);
    std::memcpy(fresh_owner.get(), owner.get(), area);
    reference_refresh(indices.get(), owner.get(), plane_width, t, live.get(), live_pitch);
    const int32_t refreshed = reference_compose(indices.get(), owner.get(), plane_width, t,
                                                *base, table.get(), palette_count, chair_arg,
                                                want.get());
    if (wg26_refresh_compose(colours.get(), fresh_indices.get(), fresh_owner.get(), plane_width,
                             plane_height, &t, live.get(), live_pitch, rows.get(), pitch,
                             uint32_t(spread)) != refreshed)
        std::abort();
    if (std::memcmp(fresh_indices.get(), indices.get(), area) != 0 ||
        std::memcmp(fresh_owner.get(), owner.get(), area) != 0)
        std::abort();
    for (int32_t i = 0; i < t.height; ++i)
        if (std::memcmp(rows.get() + size_t(i) * pitch, want.get() + size_t(i) * t.width,
                        size_t(t.width) * 4) != 0)
            std::abort();
    return 0;
}
