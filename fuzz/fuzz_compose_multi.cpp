// Fuzzes composition with arbitrary transfers, palette counts, chair slot counts and
// output capacities over small planes. Layout: plane width and height (uint16 each, taken
// modulo 64 and 32 plus 1, or as 0 / -1 when flagged), a flag byte, the transfer (six
// int32), palette count, chair slot count and output capacity (uint32 each, the capacity
// modulo one more than the largest plane, so that it may fall short of a transfer or
// exceed it), then pixel bytes (repeated to fill the index plane, and from their middle on
// the owner plane). Planes, live rows and outputs are allocated at exactly their sizes, so
// that any access beyond them is caught; the palettes and chair table, which the kernels
// only read, are made once. On every processor path: counting alone must agree with
// composing, the colours with the plain rule, and the table kernels (rows further apart,
// and the refresh from live rows fused in) with both.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "fuzz_input.h"
#include "reference/compose_reference.h"
#include "reference/each_kernel_path.h"
#include "render/compose_table.h"
#include "render/visible_core.h"

namespace {

constexpr int32_t widest = 64, tallest = 32;
constexpr uint32_t largest_area = uint32_t(widest) * tallest;

struct Colours {
    palette_t base;
    palette_t table[81];
    ChairColors chair;
    uint8_t ramp[largest_area], ramp7[largest_area];   // pixels when the input has none
    Colours() {
        for (uint32_t c = 0; c < 256; ++c) base[c] = c;
        for (uint32_t k = 0; k < 81; ++k)
            for (uint32_t c = 0; c < 256; ++c) table[k][c] = (k << 8) | c;
        for (uint32_t k = 0; k < 176; ++k) chair.slots[k] = uint8_t(k * 37 + 11);
        for (uint32_t p = 0; p < largest_area; ++p) ramp[p] = uint8_t(p), ramp7[p] = uint8_t(p * 7);
    }
};

// Fills n plane bytes with the `count` input bytes over and over, starting at `first`, or
// with `none` when there are no input bytes. Copies whole runs: a loop over single pixels
// would spend the run in the fuzzer's comparison tracing.
void repeat(uint8_t *out, size_t n, const uint8_t *bytes, size_t count, size_t first,
            const uint8_t *none) {
    if (count == 0) {
        std::memcpy(out, none, n);
        return;
    }
    size_t done = 0, at = first;
    while (done < n) {
        const size_t run = count - at < n - done ? count - at : n - done;
        std::memcpy(out + done, bytes + at, run);
        done += run;
        at = 0;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static Colours *const colours = new Colours;   // made once, read by every run
    Reader in{data, size};
    const uint32_t raw_w = in.take(2), raw_h = in.take(2);
    const uint32_t flags = in.take(1);
    int32_t plane_width = int32_t(1 + raw_w % widest), plane_height = int32_t(1 + raw_h % tallest);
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
    const uint32_t capacity = in.take(4) % (largest_area + 2);

    const size_t area = plane_width > 0 && plane_height > 0
                            ? size_t(plane_width) * size_t(plane_height)
                            : 1;
    std::unique_ptr<uint8_t[]> indices(new uint8_t[area]), owner(new uint8_t[area]);
    repeat(indices.get(), area, in.rest(), in.left(), 0, colours->ramp);
    repeat(owner.get(), area, in.rest(), in.left(), in.left() / 2, colours->ramp7);
    colours->chair.count = chair_count;
    const ChairColors *chair_arg = (flags & 0x10) ? nullptr : &colours->chair;
    std::unique_ptr<uint32_t[]> output(new uint32_t[capacity ? capacity : 1]);
    uint32_t *output_arg = (flags & 0x20) ? nullptr : output.get();

    // A transfer the kernels accept lies in the plane; then the rule decides every colour.
    const bool fits = plane_width > 0 && plane_height > 0 && t.src_x >= 0 && t.src_y >= 0 &&
                      t.width > 0 && t.height > 0 &&
                      int64_t(t.src_x) + t.width <= plane_width &&
                      int64_t(t.src_y) + t.height <= plane_height &&
                      int64_t(t.width) * t.height <= int64_t(capacity);
    if (!fits) {
        each_kernel_path([&](uint32_t) {
            check(wg26_compose_multi(indices.get(), owner.get(), plane_width, plane_height, &t,
                                     &colours->base, colours->table, palette_count, chair_arg,
                                     output_arg, capacity) == 0);
        });
        return 0;
    }
    const size_t pixels = size_t(t.width) * size_t(t.height);
    std::unique_ptr<uint32_t[]> want(new uint32_t[pixels]);
    const int32_t expected = reference_compose(indices.get(), owner.get(), plane_width, t,
                                               colours->base, colours->table, palette_count,
                                               chair_arg, want.get());

    // The table rows of the owner ids in the plane, and of owner 0 for the pixels that the
    // refresh takes owners from, as presentation fills them.
    static ComposeTable *const rows_of = new ComposeTable;
    bool filled[256] = {true};
    wg26_fill_compose_rows(rows_of, 0, 0, &colours->base, colours->table, palette_count,
                           chair_arg);
    for (size_t p = 0; p < area; ++p) {
        if (filled[owner[p]]) continue;
        filled[owner[p]] = true;
        wg26_fill_compose_rows(rows_of, owner[p], owner[p], &colours->base, colours->table,
                               palette_count, chair_arg);
    }
    // Live rows as long as the transfer's columns need, and the planes as the refresh leaves
    // them, composed.
    const size_t live_pitch = size_t(t.src_x) + size_t(t.width) + chair_count % 3;
    std::unique_ptr<uint8_t[]> live(new uint8_t[live_pitch * size_t(t.height)]);
    repeat(live.get(), live_pitch * size_t(t.height), in.rest(), in.left(), in.left() / 3,
           colours->ramp);
    std::unique_ptr<uint8_t[]> want_indices(new uint8_t[area]), want_owner(new uint8_t[area]);
    std::memcpy(want_indices.get(), indices.get(), area);
    std::memcpy(want_owner.get(), owner.get(), area);
    reference_refresh(want_indices.get(), want_owner.get(), plane_width, t, live.get(),
                      int32_t(live_pitch));
    std::unique_ptr<uint32_t[]> want_refreshed(new uint32_t[pixels]);
    const int32_t refreshed = reference_compose(want_indices.get(), want_owner.get(),
                                                plane_width, t, colours->base, colours->table,
                                                palette_count, chair_arg, want_refreshed.get());

    // Rows `pitch` apart, into an output that ends with the transfer's last pixel.
    const int32_t pitch = t.width + int32_t(palette_count % 5);
    const size_t spread = size_t(t.height - 1) * size_t(pitch) + size_t(t.width);
    std::unique_ptr<uint32_t[]> rows(new uint32_t[spread]);
    const auto rows_are = [&](const uint32_t *colours_wanted) {
        for (int32_t i = 0; i < t.height; ++i)
            check(std::memcmp(rows.get() + size_t(i) * pitch,
                              colours_wanted + size_t(i) * t.width, size_t(t.width) * 4) == 0);
    };
    std::unique_ptr<uint8_t[]> fresh_indices(new uint8_t[area]), fresh_owner(new uint8_t[area]);

    // Every processor path: counting alone agrees with composing, the colours with the plain
    // rule, and the table kernels (rows further apart, and the refresh from live rows fused
    // in) with both.
    each_kernel_path([&](uint32_t) {
        const int32_t n = wg26_compose_multi(indices.get(), owner.get(), plane_width,
                                             plane_height, &t, &colours->base, colours->table,
                                             palette_count, chair_arg, output_arg, capacity);
        check(n == expected);
        check(wg26_compose_multi(indices.get(), owner.get(), plane_width, plane_height, &t,
                                 &colours->base, colours->table, palette_count, chair_arg,
                                 nullptr, capacity) == expected);
        check(output_arg == nullptr || std::memcmp(output.get(), want.get(), pixels * 4) == 0);

        check(wg26_compose_table(rows_of, indices.get(), owner.get(), plane_width, plane_height,
                                 &t, rows.get(), pitch, uint32_t(spread)) == expected);
        rows_are(want.get());

        std::memcpy(fresh_indices.get(), indices.get(), area);
        std::memcpy(fresh_owner.get(), owner.get(), area);
        check(wg26_refresh_compose(rows_of, fresh_indices.get(), fresh_owner.get(), plane_width,
                                   plane_height, &t, live.get(), int32_t(live_pitch), rows.get(),
                                   pitch, uint32_t(spread)) == refreshed);
        check(std::memcmp(fresh_indices.get(), want_indices.get(), area) == 0);
        check(std::memcmp(fresh_owner.get(), want_owner.get(), area) == 0);
        rows_are(want_refreshed.get());
    });
    return 0;
}
