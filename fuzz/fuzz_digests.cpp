// Fuzzes the digests against their plain definitions: the recognition digest of a palette
// (its blue, green and red bytes in entry order through the recognition digest of
// src/patching/recognition_digest.h) from 1024 input bytes (missing bytes 0); and the FNV-1a
// digest of rows from the pitch (1..64), row count (0..16), column (0..63) and width
// (0..63) bytes, over the bytes that follow, in a block allocated at exactly the size the
// rows need.
#include <cstdint>
#include <cstring>
#include <memory>

#include "patching/recognition_digest.h"
#include "fuzz_input.h"
#include "present/relay_core.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    uint8_t entries[1024] = {};
    std::memcpy(entries, data, size < sizeof entries ? size : sizeof entries);
    Reader in{data, size, sizeof entries};
    palette_t palette;
    uint8_t bgr[768];
    for (uint32_t i = 0; i < 256; ++i) {
        std::memcpy(&palette[i], entries + 4 * i, 4);
        std::memcpy(bgr + 3 * i, entries + 4 * i, 3);   // blue, green, red: the low bytes first
    }
    check(palette_recognition(&palette) == wgdigest::recognition_digest(bgr, sizeof bgr));

    const int32_t pitch = int32_t(1 + in.take(1) % 64), rows = int32_t(in.take(1) % 17);
    const int32_t column = int32_t(in.take(1) % 64), width = int32_t(in.take(1) % 64);
    const size_t needed = rows && width ? size_t(rows - 1) * size_t(pitch) + size_t(column + width) : 0;
    std::unique_ptr<uint8_t[]> block(new uint8_t[needed ? needed : 1]);
    for (size_t i = 0; i < needed; ++i) block[i] = in.left() ? in.rest()[i % in.left()] : uint8_t(i);
    uint32_t h = fnv_offset_basis;
    for (int32_t r = 0; r < rows && width; ++r)
        for (int32_t j = 0; j < width; ++j) h = (h ^ block[size_t(r) * pitch + column + j]) * fnv_prime;
    check(rows_digest(block.get(), pitch, rows, column, width) == h);
    return 0;
}
