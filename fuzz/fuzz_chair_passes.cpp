// Fuzzes the high chair's passes and copy kernels. The passes: stage width (1..80) and
// height (1..20), scope id, flags (bit 0: the clothing planes count; bit 1: the chair colour
// table starts nearly full; bits 4..7: the owner a stage-mode copy gives), the marked
// rectangle (first row, last row, left and right column, one byte each, which may leave the
// stage), then pixel bytes; marks lie only inside
// the rectangle's part on the stage. Run over that rectangle with column spans, the passes
// must give what they give over the whole stage without spans, keep the claimed count exact
// and every owner inside its span. The copy kernels: a chunk taken from the same bytes,
// recorded at a column that may leave the row, and cleared on a row of owners.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "chair/chair_core.h"
#include "fuzz_input.h"
#include "reference/span_reference.h"

namespace {

constexpr uint8_t alphabet[8] = {10, 11, 40, 41, 130, 131, 200, 253};

struct Stage {
    std::vector<uint8_t> owner, indices, mask, value, cloth, cloth_value;
    ChairPlanes planes(int32_t w, int32_t h, bool clothing) {
        return {owner.data(), indices.data(), mask.data(), value.data(),
                clothing ? cloth.data() : nullptr, clothing ? cloth_value.data() : nullptr, w, h};
    }
};

int32_t owned(const std::vector<uint8_t> &owner) {
    return int32_t(owner.size() - size_t(std::count(owner.begin(), owner.end(), 0)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Reader in{data, size};
    const int32_t w = int32_t(1 + in.take(1) % 80), h = int32_t(1 + in.take(1) % 20);
    const uint8_t scope = uint8_t(in.take(1) % 4);
    const uint32_t flags = in.take(1);
    const int32_t first = int32_t(int8_t(in.take(1))), last = int32_t(int8_t(in.take(1)));
    const int32_t left = int32_t(int8_t(in.take(1))), right = int32_t(int8_t(in.take(1)));
    const size_t rest = in.left();
    const uint8_t *bytes = in.rest();
    auto byte = [&](size_t i) { return rest ? bytes[i % rest] : uint8_t(i * 41); };

    const size_t n = size_t(w) * size_t(h);
    Stage s{std::vector<uint8_t>(n), std::vector<uint8_t>(n), std::vector<uint8_t>(n),
            std::vector<uint8_t>(n), std::vector<uint8_t>(n), std::vector<uint8_t>(n)};
    for (size_t p = 0; p < n; ++p) {
        const int32_t y = int32_t(p / size_t(w)), x = int32_t(p % size_t(w));
        const uint8_t c = byte(p), d = byte(p + n);
        const bool marked = y >= first && y <= last && x >= left && x < right;
        s.mask[p] = marked ? uint8_t(c & 3) : 0;
        s.value[p] = alphabet[4 + (c >> 2 & 3)];
        s.indices[p] = c & 0x10 ? s.value[p] : alphabet[d & 7];
        s.cloth[p] = c & 0x20 ? uint8_t(d % 7) : 0;
        s.cloth_value[p] = c & 0x40 ? s.indices[p] : alphabet[d >> 3 & 7];
        s.owner[p] = s.indices[p] == 253 || (c & 0x80) ? 0 : uint8_t(1 + d % 5);
    }
    ChairColors colors{}, ref_colors{};
    if (flags & 2)
        for (uint32_t v = 0; colors.count < 173; ++v)
            if (v != 130 && v != 131) {
                wg26_chair_code(&colors, uint8_t(v));
                wg26_chair_code(&ref_colors, uint8_t(v));
            }
    palette_t stock;
    for (uint32_t i = 0; i < 256; ++i) stock[i] = i < 16 ? 0x303030u : 0x909090u;
    const bool clothing = flags & 1;
    RowRange rows, ref_rows{0, h - 1};
    std::vector<ColumnSpan> spans = owned_spans(s.owner, w, h, &rows);
    Stage ref = s;
    ChairPassCounts counts{}, ref_counts{};
    const ChairPlanes planes = s.planes(w, h, clothing), ref_planes = ref.planes(w, h, clothing);
    const int32_t got = wg27_chair_passes(&planes, &colors, &stock, scope, RowRange{first, last},
                                          ColumnSpan{int16_t(left), int16_t(right)}, owned(s.owner),
                                          &rows, spans.data(), &counts);
    const int32_t want = wg27_chair_passes(&ref_planes, &ref_colors, &stock, scope,
                                           RowRange{0, h - 1}, ColumnSpan{0, int16_t(w)},
                                           owned(ref.owner), &ref_rows, nullptr, &ref_counts);
    check(s.owner == ref.owner && got == want && got == owned(s.owner));
    check(colors.count == ref_colors.count && colors.count <= 175);
    check(spans_hold(s.owner, w, h, rows, spans));

    // One chunk of up to w pixels from the same bytes, plain or keyed, either direction.
    const int32_t chunk = w;
    std::vector<uint8_t> source(static_cast<size_t>(chunk)), destination(static_cast<size_t>(chunk));
    std::vector<uint8_t> copied(static_cast<size_t>(chunk)), written(static_cast<size_t>(chunk));
    for (int32_t j = 0; j < chunk; ++j) {
        source[size_t(j)] = alphabet[byte(size_t(j)) & 7];
        destination[size_t(j)] = byte(size_t(j) + 1) & 1 ? source[size_t(chunk - 1 - j)] : source[size_t(j)];
    }
    const int32_t key = flags & 4 ? 253 : -1, direction = flags & 8 ? -1 : 1;
    const int32_t wrote = wg26_chair_written(source.data(), destination.data(), chunk, key,
                                             direction, copied.data(), written.data());
    check(wrote == int32_t(std::count(written.begin(), written.end(), 1)));
    std::vector<uint8_t> mask_row(static_cast<size_t>(w)), value_row(static_cast<size_t>(w));
    const int32_t mapped = chair_track_chunk(copied.data(), written.data(), chunk, left,
                                             mask_row.data(), value_row.data(), w, 3);
    check(mapped <= wrote);
    int32_t given = 0;
    const int32_t cleared = chair_own_chunk(copied.data(), written.data(), chunk, s.owner.data(),
                                            s.indices.data(), uint8_t(flags >> 4), &given);
    check(cleared >= 0 && given >= 0 && cleared + given <= wrote);
    return 0;
}
