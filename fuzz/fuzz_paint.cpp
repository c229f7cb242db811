// Fuzzes the palette bridge's request rules and painting kernel: eleven little-endian words
// are the request, the next bytes the stage's indices, owners and the source image. A
// request that passes the rules must describe a source range inside 32-bit memory and a
// rectangle that a stage of its size holds; painting it must touch only that rectangle and
// count consistently.
#include <cstdint>
#include <cstring>
#include <vector>

#include "bridge/pawlets_core.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    PaintRequest r{};
    for (size_t i = 0; i < 11; ++i) {
        const int32_t v = word(data, size, i);
        std::memcpy(reinterpret_cast<uint8_t *>(&r) + 4 * i, &v, 4);
    }
    if (!wgpaw_request_valid(&r)) return 0;
    const int64_t w = int64_t(r.right) - r.left, h = int64_t(r.bottom) - r.top;
    check(w >= 1 && h >= 1 && r.source_x + w <= 768 && r.source_row - (h - 1) >= 0);
    uint32_t first = 0, length = 0;
    if (wgpaw_source_range(&r, &first, &length))
        check(uint64_t(first) + length <= (uint64_t(1) << 32) && length == (h - 1) * 768 + w);

    // Paint on a stage just large enough, kept small.
    if (r.right > 96 || r.bottom > 64) return 0;
    const int32_t sw = r.right + (size > 44 ? data[44] % 4 : 0), sh = r.bottom;
    const size_t n = size_t(sw) * size_t(sh);
    const uint8_t *rest = size > 48 ? data + 48 : data;
    const size_t rest_size = size > 48 ? size - 48 : 0;
    auto byte = [&](size_t i) { return rest_size ? rest[i % rest_size] : uint8_t(i); };
    std::vector<uint8_t> live(n), owner(n), indices(n), underlay(n), source(size_t(w * h));
    for (size_t i = 0; i < n; ++i) {
        live[i] = byte(i);
        owner[i] = byte(i + n) % 8 == 0 ? 0 : uint8_t(byte(i + n) % 84);
        indices[i] = byte(i + 2 * n) & 1 ? live[i] : byte(i + 3 * n);
        underlay[i] = byte(i + 4 * n);
    }
    for (size_t i = 0; i < source.size(); ++i) source[i] = byte(i + 5 * n);
    std::vector<uint8_t> flags(81, 0), remap(256);
    for (uint32_t k = 1; k <= 4; ++k) flags[k] = 1;
    for (uint32_t i = 0; i < 256; ++i) remap[i] = uint8_t(i * 7);
    const std::vector<uint8_t> live0 = live, owner0 = owner;
    const uint8_t set = r.palette ? 1 : 0;
    const size_t at = size_t(r.top) * size_t(sw) + size_t(r.left);
    uint8_t *top_row = live.data() + size_t(sh - 1 - r.top) * size_t(sw) + size_t(r.left);
    PaintArea a{source.data(), top_row, -sw, owner.data() + at, indices.data() + at,
                underlay.data() + at, sw, int32_t(w), int32_t(h), set, remap.data(), flags.data()};
    PaintCount c{};
    check(wgpaw_paint(a, &c) == 1);
    int32_t nonzero = 0, owned = 0;
    for (uint8_t s : source) nonzero += s != 0;
    for (int32_t y = 0; y < sh; ++y)
        for (int32_t x = 0; x < sw; ++x) {
            const size_t p = size_t(y) * sw + x, b = size_t(sh - 1 - y) * sw + x;
            const bool inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
            const uint8_t s = inside ? source[size_t(y - r.top) * size_t(w) + size_t(x - r.left)] : 0;
            if (s == 0) {
                check(live[b] == live0[b] && owner[p] == owner0[p]);
                continue;
            }
            owned += owner0[p] != 0;
            check(live[b] == indices[p]);
            check(set ? live[b] >= 10 && live[b] <= 245 && owner[p] >= 1 && owner[p] <= 4
                      : live[b] == remap[s] && owner[p] == 0);
        }
    check(c.painted == nonzero && c.lost == owned && c.gained == (set ? nonzero : 0));
    return 0;
}
