// Fuzzes the toy file marker section reader. The first input byte chooses the capacity of
// the name buffer (0..80), the rest is the toy file.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "palettes/toy_files.h"

namespace {

bool name_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == ' ' || c == '-' || c == '_';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1 || size - 1 > UINT32_MAX) return 0;
    static const char end_marker[] = "\r\nEnd-Chromaweavers-Toy\r\n";
    const uint32_t capacity = data[0] % 81;
    const uint32_t length = uint32_t(size - 1);
    std::unique_ptr<uint8_t[]> file(new uint8_t[length + 1]);
    std::memcpy(file.get(), data + 1, length);
    std::unique_ptr<char[]> out(new char[capacity + 1]);
    std::memset(out.get(), '#', capacity + 1);

    const int r = wg20_toy_metadata(file.get(), length, out.get(), capacity);
    if (r < -1 || r > 1) std::abort();
    if (r == 0) return 0;
    // Any section at all needs both markers and some text between them, the end marker
    // as the last bytes; a name needs at least 11 bytes of text.
    if (length <= 50 || std::memcmp(file.get() + length - 25, end_marker, 25) != 0) std::abort();
    if (r == 1) {
        if (length < 24 + 11 + 25) std::abort();
        const size_t n = strnlen(out.get(), capacity);
        if (n == 0 || n >= capacity) std::abort();
        for (size_t i = 0; i < n; ++i)
            if (!name_char(out[i])) std::abort();
    }
    return 0;
}
