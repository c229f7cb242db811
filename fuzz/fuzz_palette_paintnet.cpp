// Fuzzes the palette tool's Paint.NET palette reader over arbitrary bytes.
#include "fuzz_palette_formats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_reader(read_paintnet, data, size);
    return 0;
}
