// Fuzzes the photo kernels with arbitrary DIB headers, block lengths, plane geometry,
// positions, palette and chair counts and output capacities. Layout: the DIB's 40-byte
// header as it is; its block length (uint32, modulo 2^18); plane width and height (uint16
// each, modulo 200 plus 1); x and y (int16 each); palette count, chair slot count and output
// capacity (uint32 each, the capacity modulo 2^18); then bytes repeated to fill the colour
// table, the rows and the planes. The DIB, planes, tables and output are allocated at
// exactly their sizes, so that any access beyond them is caught. Checks: the size agrees
// with the header's width and height, and on every processor path a photo is refused
// whenever it does not fit and otherwise is the plain reference's, byte for byte (its
// 24-bit size, zero row padding included), with the same count.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "fuzz_input.h"
#include "photo/photo_core.h"
#include "reference/each_kernel_path.h"
#include "reference/photo_reference.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Reader in{data, size};
    uint8_t header[40];
    for (uint8_t &b : header) b = uint8_t(in.take(1));
    const uint32_t length = in.take(4) % (1u << 18);
    const int32_t plane_width = int32_t(1 + in.take(2) % 200);
    const int32_t plane_height = int32_t(1 + in.take(2) % 200);
    const int32_t x = int16_t(in.take(2)), y = int16_t(in.take(2));
    const uint32_t palette_count = in.take(4), chair_count = in.take(4);
    const uint32_t capacity = in.take(4) % (1u << 18);
    const size_t rest = in.left();
    const uint8_t *bytes = in.rest();
    // The remaining input, repeated from an offset of `salt`.
    auto fill = [&](uint8_t *to, size_t n, size_t salt) {
        if (rest == 0) {
            std::memset(to, int(salt), n);
            return;
        }
        for (size_t p = 0, from = salt % rest; p < n;) {
            const size_t piece = n - p < rest - from ? n - p : rest - from;
            std::memcpy(to + p, bytes + from, piece);
            p += piece;
            from = 0;
        }
    };

    std::unique_ptr<uint8_t[]> dib(new uint8_t[length ? length : 1]);
    fill(dib.get(), length, 0);
    std::memcpy(dib.get(), header, length < 40 ? length : 40);
    const size_t area = size_t(plane_width) * size_t(plane_height);
    std::unique_ptr<uint8_t[]> indices(new uint8_t[area]), owner(new uint8_t[area]);
    fill(indices.get(), area, 1);
    fill(owner.get(), area, 2);
    std::unique_ptr<palette_t[]> table(new palette_t[81]);
    for (uint32_t k = 0; k < 81; ++k)
        for (uint32_t c = 0; c < 256; ++c)   // a top byte in some entries, to be ignored
            table[k][c] = (k << 12) | (c << 4) | 1 | (c % 3 == 0 ? 0xA5000000u : 0);
    std::unique_ptr<ChairColors> chair(new ChairColors);
    fill(chair->slots, sizeof chair->slots, 3);
    chair->count = chair_count;
    std::unique_ptr<uint8_t[]> output(new uint8_t[capacity ? capacity : 1]);

    int32_t w = 0, h = 0;
    const uint32_t photo = wg21_photo_size(dib.get(), length, &w, &h);
    if (photo != 0) {
        check(w >= 1 && w <= 8192 && h >= 1 && h <= 8192);
        check(photo == 40 + photo_row24(uint32_t(w)) * uint32_t(h));
        check(uint64_t(length) >= 1064 + uint64_t(photo_row8(uint32_t(w))) * uint32_t(h));
    }
    const bool fits = photo != 0 && capacity >= photo && x >= 0 && y >= 0 &&
                      x < plane_width && y < plane_height && plane_width - x >= w &&
                      plane_height - y >= h;
    std::unique_ptr<uint8_t[]> want;
    uint32_t expected = 0;
    if (fits) {
        want.reset(new uint8_t[photo]);
        expected = reference_photo(dib.get(), indices.get(), owner.get(), plane_width, x, y,
                                   table.get(), palette_count, chair.get(), want.get());
    }
    // Every processor path gives the reference's photo, or refuses alike.
    each_kernel_path([&](uint32_t) {
        std::memset(output.get(), 0xCD, capacity ? capacity : 1);
        const uint32_t n = wg26_photo_compose(dib.get(), length, indices.get(), owner.get(),
                                              plane_width, plane_height, x, y, table.get(),
                                              palette_count, chair.get(), output.get(),
                                              capacity);
        if (!fits) {
            check(n == 0);
            for (uint32_t b = 0; b < capacity; ++b) check(output[b] == 0xCD);
            return;
        }
        check(n == expected && uint64_t(n) <= uint64_t(w) * uint64_t(h));
        check(std::memcmp(output.get(), want.get(), photo) == 0);
    });
    return 0;
}
