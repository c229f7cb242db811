// Fuzzes the texture import with arbitrary pictures: the input is the picture's data (a
// packed DIB, any bytes), its first byte also choosing how many palettes of a small table
// equal its colour table and whether the destination is one byte short. An accepted
// layout must describe rows that fit the data; restoring may write only the pixels of the
// picture's width, and only indices 10..245 taken from the picture.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz_input.h"
#include "texture/texture_index_core.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > (size_t(1) << 22)) return 0;
    const uint32_t n = uint32_t(size);
    int32_t width = 0, height = 0;
    uint32_t row = 0, offset = 0;
    if (!wgtex_dib_layout(data, n, &width, &height, &row, &offset)) {
        check(wgtex_restore_indices(std::vector<uint8_t>(16).data(), 16, data, n) == 0);
        return 0;
    }
    check(width >= 1 && width <= 8192 && height >= 1 && height <= 8192 && offset == 1064);
    check(row % 4 == 0 && row >= uint32_t(width) && row < uint32_t(width) + 4);
    check(uint64_t(offset) + uint64_t(row) * uint32_t(height) <= n);

    // Palettes 1..4: the first `equal` hold the picture's colours, the rest differ in one.
    std::unique_ptr<palette_t[]> table(new palette_t[5]());
    const uint32_t equal = data[0] % 5;
    for (uint32_t id = 1; id <= 4; ++id)
        for (uint32_t c = 0; c < 256; ++c) {
            const uint8_t *e = data + 40 + 4 * c;
            table[id][c] = (uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0]) ^ (id > equal && c == id);
        }
    const uint8_t flags[5] = {0, uint8_t(data[1] & 1), 0, 0, 0};
    const uint32_t id = wgtex_match_palette(data + 40, table.get(), 4, flags);
    const uint32_t first = flags[1] ? 2 : 1;
    check(equal >= first ? id == first : id == 0);

    const uint32_t capacity = row * uint32_t(height) - (data[2] & 1);
    std::vector<uint8_t> converted(size_t(row) * uint32_t(height), 0xEE);
    const uint32_t count = wgtex_restore_indices(converted.data(), capacity, data, n);
    uint32_t written = 0;
    for (int32_t i = 0; i < height; ++i)
        for (uint32_t j = 0; j < row; ++j) {
            const uint8_t s = data[offset + size_t(i) * row + j], d = converted[size_t(i) * row + j];
            const bool own = capacity == row * uint32_t(height) && j < uint32_t(width) && s >= 10 && s <= 245;
            check(d == (own ? s : 0xEE));
            written += own;
        }
    check(count == written);
    return 0;
}
