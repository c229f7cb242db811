// Fuzzes the clothing capture kernels over the boxes the game's primitives give: where a box
// lies in its drawport and on the stage, and the marks of the pixels it changed. Input: the
// box (four 16-bit values), the margin and the capture limit (one byte each), the
// primitive's drawport and the stage (width and height 1..160, origins -128..127), the
// kind, a flag byte (bit 0: the after rows are read bottom-up in place), then the bytes
// the before, after, mark and value pixels are chosen from (from small alphabets, so that
// unchanged pixels and marks of each kind are common). A mapped area lies inside both
// drawports, within the limit and the grown box, at the same drawport coordinates; the
// marks are those of the rule restated here, and only inside the area; whether the area
// holds a mark, and its first and last rows that do, are what the marks there say. The
// marks are taken on every processor path the machine has.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "clothing/clothing_core.h"
#include "fuzz_input.h"
#include "palettes/independent_palette.h"
#include "reference/each_kernel_path.h"

namespace {

constexpr uint8_t indices[4] = {40, 41, 200, uint8_t(key_index)};
constexpr uint8_t kinds[4] = {0, 1, 2, 7};

PortLayout layout(Reader &in) {
    PortLayout p{};
    p.width = 1 + int32_t(in.take(1) % 160);
    p.height = 1 + int32_t(in.take(1) % 160);
    p.origin_x = int32_t(int8_t(in.take(1)));
    p.origin_y = int32_t(int8_t(in.take(1)));
    p.stride = p.width;
    p.bottom_up = 1;
    return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Reader in{data, size};
    GameRect box;
    box.left = int16_t(in.take(2));
    box.top = int16_t(in.take(2));
    box.right = int16_t(in.take(2));
    box.bottom = int16_t(in.take(2));
    const int32_t margin = int32_t(in.take(1)) - 8;   // a few negative ones
    const int32_t limit = int32_t(in.take(1) % 200);
    const PortLayout prim = layout(in), stage = layout(in);
    const uint8_t kind = kinds[in.take(1) % 4];
    const bool bottom_up = in.take(1) & 1;

    PrimitiveArea a{};
    if (!wg18_map_primitive(&box, margin, &prim, &stage, limit, &a)) return 0;
    check(margin >= 0 && limit > 0 && a.width >= 1 && a.height >= 1 && a.width <= limit && a.height <= limit);
    check(a.column >= 0 && a.column + a.width <= prim.width && a.row >= 0 && a.row + a.height <= prim.height);
    check(a.stage_x >= 0 && a.stage_x + a.width <= stage.width && a.stage_y >= 0 &&
          a.stage_y + a.height <= stage.height);
    // The same drawport coordinates in both, inside the box grown by the margin.
    const int32_t x = a.column - prim.origin_x, y = a.row - prim.origin_y;
    check(x == a.stage_x - stage.origin_x && y == a.stage_y - stage.origin_y);
    // All of the grown box that lies on both drawports.
    auto lo = [](int64_t side, int64_t o1, int64_t o2) { return std::max({side, -o1, -o2}); };
    auto hi = [](int64_t side, int64_t e1, int64_t e2) { return std::min({side, e1, e2}); };
    check(x == lo(int64_t(box.left) - margin, prim.origin_x, stage.origin_x));
    check(y == lo(int64_t(box.top) - margin, prim.origin_y, stage.origin_y));
    check(x + a.width == hi(int64_t(box.right) + margin, prim.width - prim.origin_x,
                            stage.width - stage.origin_x));
    check(y + a.height == hi(int64_t(box.bottom) + margin, prim.height - prim.origin_y,
                             stage.height - stage.origin_y));

    // The capture's before and after rows, and the stage's mark planes.
    const size_t area = size_t(a.width) * size_t(a.height);
    const size_t plane = size_t(stage.width) * size_t(stage.height);
    std::vector<uint8_t> before(area), after(area), mask(plane), value(plane);
    auto pick = [&](const uint8_t *set) { return set[in.take(1) % 4]; };
    for (size_t i = 0; i < area; ++i) before[i] = pick(indices), after[i] = pick(indices);
    for (size_t i = 0; i < plane; ++i) mask[i] = pick(kinds), value[i] = pick(indices);
    std::vector<uint8_t> want_mask = mask, want_value = value;
    int32_t want = 0;
    bool marked_before = false;
    int32_t first_marked = -1, last_marked = -1;
    for (int32_t i = 0; i < a.height; ++i)
        for (int32_t j = 0; j < a.width; ++j) {
            const size_t q = size_t(a.stage_y + i) * size_t(stage.width) + size_t(a.stage_x + j);
            marked_before = marked_before || mask[q] != 0;
            if (mask[q] != 0) {
                if (first_marked < 0) first_marked = i;
                last_marked = i;
            }
            const uint8_t b = before[size_t(i) * a.width + j], n = after[size_t(i) * a.width + j];
            if (n == b || (kind == 0 && mask[q] == 0)) continue;
            want_mask[q] = n == key_index ? 0 : kind;
            want_value[q] = n;
            ++want;
        }
    check(wg18_marks_in(mask.data(), stage.width, &a) == (marked_before ? 1 : 0));
    int32_t top = -1, bottom = -1;
    check(wg18_marked_rows(mask.data(), stage.width, &a, &top, &bottom) == (marked_before ? 1 : 0));
    check(!marked_before || (top == first_marked && bottom == last_marked));

    // The after rows in place: packed top-down, or as a bottom-up bitmap read from the
    // address of the area's top row.
    std::vector<uint8_t> rows(area);
    for (int32_t i = 0; i < a.height; ++i)
        std::memcpy(rows.data() + size_t(bottom_up ? a.height - 1 - i : i) * a.width,
                    after.data() + size_t(i) * a.width, size_t(a.width));
    const uint8_t *first = bottom_up ? rows.data() + size_t(a.height - 1) * a.width : rows.data();
    const int32_t step = bottom_up ? -a.width : a.width;
    each_kernel_path([&](uint32_t) {
        std::vector<uint8_t> path_mask = mask, path_value = value;
        const int32_t count = mark_delta_stepped(before.data(), first, step, a.width, a.height,
                                                 path_mask.data(), path_value.data(),
                                                 stage.width, a.stage_x, a.stage_y, kind);
        check(count == want);
        check(path_mask == want_mask && path_value == want_value);
    });
    return 0;
}
