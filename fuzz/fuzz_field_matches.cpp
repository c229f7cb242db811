// Fuzzes the name field matcher against its rules restated plainly. Input: position byte, name length byte (0..63), the name
// bytes (a NUL in them ends the name early), then the window.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "palettes/baby_names.h"

namespace {

uint8_t fold(uint8_t c) { return c >= 'A' && c <= 'Z' ? uint8_t(c + 32) : c; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2) return 0;
    const uint32_t position = data[0];
    const size_t wanted = data[1] % 64;
    if (size < 2 + wanted || size - 2 - wanted > UINT32_MAX) return 0;
    std::unique_ptr<char[]> name(new char[wanted + 1]);
    std::memcpy(name.get(), data + 2, wanted);
    name[wanted] = '\0';
    const uint32_t count = uint32_t(size - 2 - wanted);
    std::unique_ptr<uint8_t[]> window(new uint8_t[count + 1]);
    std::memcpy(window.get(), data + 2 + wanted, count);

    const int r = wg17_field_matches(window.get(), count, position, name.get());
    // Expected: the folded name stands at position inside the window, with its length
    // before it or a control byte after it (a length byte of L + 1 counts a terminator,
    // which must then follow).
    const size_t length = std::strlen(name.get());
    bool expected = length > 0 && position < count && position + length <= count;
    for (size_t k = 0; expected && k < length; ++k)
        expected = fold(window[position + k]) == fold(uint8_t(name[k]));
    if (expected) {
        const bool length_byte = position > 0 && window[position - 1] == length;
        const bool control_after = position + length < count && window[position + length] < 0x20;
        expected = length_byte || control_after;
    }
    if (r != (expected ? 1 : 0)) std::abort();
    return 0;
}
