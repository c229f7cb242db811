// Fuzzes the palette tool's reading of any palette file: the first input byte picks the
// file name (and so the format of the files without a signature), the rest is the file.
// A palette taken always has the game's colours where the file gives none and at the
// entries the module never changes; a refusal leaves the palette alone.
#include "fuzz_palette_formats.h"

namespace {

const char *const names[] = {"a.gpl", "a.pal", "a.act", "a.txt", "a.bmp", "a", "A.ACT", "b.TXT"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1 || size - 1 > UINT32_MAX) return 0;
    const char *name = names[data[0] % (sizeof names / sizeof names[0])];
    const uint32_t length = uint32_t(size - 1);
    std::unique_ptr<uint8_t[]> file(new uint8_t[length ? length : 1]);
    if (length) std::memcpy(file.get(), data + 1, length);
    palette_t stock;
    for (uint32_t i = 0; i < 256; ++i) stock[i] = 0x00A00000u | i;
    palette_t out;
    out.fill(untouched);
    FormatRead read;
    const int ok = read_palette_file(file.get(), length, name, stock, out, read);
    check(ok == (read.fault == FormatFault::none));
    check(detect_format(file.get(), length, name) == read.format);
    if (!ok) {
        for (uint32_t v : out) check(v == untouched);
        return 0;
    }
    for (uint32_t i = 0; i < 256; ++i) {
        check(out[i] <= 0xFFFFFFu);
        if (i < 10 || i > 245 || i >= read.colours) check(out[i] == stock[i]);
    }
    return 0;
}
