// Fuzzes the "[Palette]" section reader over arbitrary bytes, with the first input byte
// choosing the capacity of the name buffer (1..80).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "palettes/section_palette.h"

namespace {

bool name_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == ' ' || c == '-' || c == '_';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1 || size - 1 > UINT32_MAX) return 0;
    const uint32_t capacity = 1 + data[0] % 80;
    const uint32_t length = uint32_t(size - 1);
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[length]);
    std::memcpy(bytes.get(), data + 1, length);
    std::unique_ptr<char[]> out(new char[capacity]);

    const int r = pb_read_palette_name(bytes.get(), length, out.get(), capacity);
    if (r < -1) std::abort();
    if (r == 0 && out[0] != '\0') std::abort();
    if (r > 0) {
        // A name that fits, made of name characters, with no blank at either end.
        const size_t n = strnlen(out.get(), capacity);
        if (n == 0 || n >= capacity || n > 79) std::abort();
        for (size_t i = 0; i < n; ++i)
            if (!name_char(out[i])) std::abort();
        if (out[0] == ' ' || out[n - 1] == ' ') std::abort();
    }
    return 0;
}
