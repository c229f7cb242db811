// Fuzzes the BMP colour-table reader. The first four input bytes give the claimed file
// size; the rest is the image, handed over in a block of exactly its size.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "palettes/independent_palette.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 4 || size - 4 > UINT32_MAX) return 0;
    uint32_t file_size;
    std::memcpy(&file_size, data, 4);
    const uint32_t available = uint32_t(size - 4);
    std::unique_ptr<uint8_t[]> image(new uint8_t[available]);
    std::memcpy(image.get(), data + 4, available);

    palette_t fill;
    for (uint32_t i = 0; i < 256; ++i) fill[i] = 0x00C00000u | i;
    palette_t dst;
    dst.fill(0xDEADBEEFu);
    const uint32_t count =
        wg12_palette_from_bmp_prefix_count(&dst, image.get(), available, file_size, &fill);
    if (count > 256) std::abort();
    if (count == 0) {
        for (uint32_t v : dst)
            if (v != 0xDEADBEEFu) std::abort();   // a refusal leaves dst untouched
        return 0;
    }
    for (uint32_t i = 0; i < 256; ++i) {
        if (dst[i] > 0xFFFFFFu) std::abort();
        if (i >= count && dst[i] != fill[i]) std::abort();
    }
    return 0;
}
