// Checks shared by the fuzz targets of the palette tool's file readers: what a reader gives
// and what it leaves alone.
#pragma once
#include <cstdint>
#include <cstring>
#include <memory>

#include "formats.h"
#include "fuzz_input.h"

constexpr uint32_t untouched = 0xDEADBEEFu;

using PaletteReader = int (*)(const uint8_t *, uint32_t, palette_t &, FormatRead &);

// Runs the reader over the input, copied into a block of exactly its size: on success 1 to
// 256 colours of 24 bits and every entry after them untouched; on refusal a fault and no
// entry touched.
inline void fuzz_reader(PaletteReader reader, const uint8_t *data, size_t size) {
    if (size > UINT32_MAX) return;
    std::unique_ptr<uint8_t[]> file(new uint8_t[size ? size : 1]);
    if (size) std::memcpy(file.get(), data, size);
    palette_t out;
    out.fill(untouched);
    FormatRead read;
    const int ok = reader(file.get(), uint32_t(size), out, read);
    check(ok == 0 || ok == 1);
    check(ok == (read.fault == FormatFault::none));
    check(!format_fault_text(read).empty());
    if (!ok) {
        for (uint32_t v : out) check(v == untouched);
        return;
    }
    check(read.colours >= 1 && read.colours <= 256);
    for (uint32_t i = 0; i < 256; ++i) check(i < read.colours ? out[i] <= 0xFFFFFFu : out[i] == untouched);
}
