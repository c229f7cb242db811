// Fuzzes the tagged name reader. Input: start byte, capacity byte (0..80), then the window
// (the reader is given all of it).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "palettes/baby_names.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2 || size - 2 > UINT32_MAX) return 0;
    const uint32_t start = data[0];
    const uint32_t capacity = data[1] % 81;
    const uint32_t count = uint32_t(size - 2);
    std::unique_ptr<uint8_t[]> window(new uint8_t[count + 1]);
    std::memcpy(window.get(), data + 2, count);
    std::unique_ptr<char[]> out(new char[capacity + 1]);
    std::memset(out.get(), '#', capacity + 1);

    const int r = wg17_tagged_name(window.get(), count, start, out.get(), capacity);
    if (r == 0) {
        for (uint32_t i = 0; i <= capacity; ++i)
            if (out[i] != '#') std::abort();   // a refusal leaves out alone
        return 0;
    }
    if (r != 1 || capacity <= 1 || start == 0 || start >= count || window[start - 1] != 0x01)
        std::abort();
    const size_t n = strnlen(out.get(), capacity);
    if (n == 0 || n >= capacity) std::abort();
    // out is the field up to " dddd" and the first NUL.
    const uint8_t *field = window.get() + start;
    if (start + n + 5 >= count || std::memcmp(out.get(), field, n) != 0) std::abort();
    if (field[n] != ' ' || field[n + 5] != 0) std::abort();
    for (int k = 1; k <= 4; ++k)
        if (field[n + k] < '0' || field[n + k] > '9') std::abort();
    if (std::memchr(field, 0, n + 5) != nullptr) std::abort();
    if (out[0] == ' ' || out[n - 1] == ' ' || out[n - 1] == '.') std::abort();
    for (size_t i = 0; i < n; ++i) {
        const uint8_t c = uint8_t(out[i]);
        if (c < 0x20 || c == 0x7F || std::strchr("\\/:*?\"<>|", c)) std::abort();
    }
    return 0;
}
