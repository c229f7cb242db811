// Fuzzes the save header name reader. The first input byte chooses the capacity of the
// name buffer (0..80), the rest is the header.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "palettes/baby_names.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1 || size - 1 > UINT32_MAX) return 0;
    const uint32_t capacity = data[0] % 81;
    const uint32_t length = uint32_t(size - 1);
    std::unique_ptr<uint8_t[]> source(new uint8_t[length + 1]);
    std::memcpy(source.get(), data + 1, length);
    std::unique_ptr<char[]> out(new char[capacity + 1]);
    std::memset(out.get(), '#', capacity + 1);

    const int r = wg17_live_name(source.get(), length, out.get(), capacity);
    if (r != 0 && r != 1) std::abort();
    if (capacity <= 1) {
        if (r != 0 || out[0] != '#') std::abort();
        return 0;
    }
    const size_t n = strnlen(out.get(), capacity);
    if (n == capacity) std::abort();   // never left unterminated
    if (r == 0) {
        if (n != 0) std::abort();
        return 0;
    }
    // The name is a prefix of the header, terminated right after it, with no blank at the
    // start, no blank or dot at the end, and no control or reserved character.
    if (n == 0 || n >= length || source[n] != 0 || std::memcmp(out.get(), source.get(), n) != 0)
        std::abort();
    if (out[0] == ' ' || out[n - 1] == ' ' || out[n - 1] == '.') std::abort();
    for (size_t i = 0; i < n; ++i) {
        const uint8_t c = uint8_t(out[i]);
        if (c < 0x20 || c == 0x7F || std::strchr("\\/:*?\"<>|", c)) std::abort();
    }
    if (!wg17_name_equal(out.get(), out.get())) std::abort();
    return 0;
}
