// Fuzzes the file name conversions, whose input is whatever the folders hold. The input is
// read both as text (cut at its first NUL) and as UTF-16 units (a 0 unit read as 1). Units
// turned into UTF-8 and back are unchanged (lone surrogates included), within exact
// capacities; text that converts is UTF-16 that converts back to the same units; the
// printable form takes one byte for each byte of the text, holds no control byte, is
// well-formed and stays as it is when made printable again; a long form begins with the
// long or device prefix. Output buffers are allocated at exactly their capacities.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "entry/path_text.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<uint16_t> units(size / 2);
    for (size_t i = 0; i < units.size(); ++i) {
        units[i] = uint16_t(data[2 * i] | data[2 * i + 1] << 8);
        if (units[i] == 0) units[i] = 1;
    }
    const uint32_t n = uint32_t(units.size());

    // Units to UTF-8 and back, each buffer exactly as large as the result and its NUL.
    const uint32_t wide_bytes = 3 * n + 1;
    std::unique_ptr<char[]> utf8(new char[wide_bytes]);
    const int32_t bytes = wgpath_from_wide(units.data(), n, utf8.get(), wide_bytes);
    check(bytes >= 0 && uint32_t(bytes) == std::strlen(utf8.get()));
    std::unique_ptr<char[]> exact(new char[size_t(bytes) + 1]);
    check(wgpath_from_wide(units.data(), n, exact.get(), uint32_t(bytes) + 1) == bytes);
    check(bytes == 0 || wgpath_from_wide(units.data(), n, exact.get(), uint32_t(bytes)) == -1);
    std::unique_ptr<uint16_t[]> back(new uint16_t[n + 1]);
    check(wgpath_to_wide(utf8.get(), back.get(), n + 1) == int32_t(n));
    check((n == 0 || std::memcmp(back.get(), units.data(), n * sizeof(uint16_t)) == 0) && back[n] == 0);
    check(n == 0 || wgpath_to_wide(utf8.get(), back.get(), n) == -1);

    // The input as text.
    const std::string text = std::string(reinterpret_cast<const char *>(data), size).c_str();
    const uint32_t capacity = uint32_t(text.size()) + 1;
    std::unique_ptr<uint16_t[]> wide(new uint16_t[capacity]);
    const int32_t converted = wgpath_to_wide(text.c_str(), wide.get(), capacity);
    if (converted >= 0) {
        std::unique_ptr<char[]> again(new char[3 * size_t(converted) + 1]);
        const int32_t length = wgpath_from_wide(wide.get(), uint32_t(converted), again.get(),
                                                3 * uint32_t(converted) + 1);
        check(length >= 0);
        std::unique_ptr<uint16_t[]> twice(new uint16_t[size_t(converted) + 1]);
        check(wgpath_to_wide(again.get(), twice.get(), uint32_t(converted) + 1) == converted);
        check(std::memcmp(twice.get(), wide.get(), size_t(converted) * sizeof(uint16_t)) == 0);
    }

    std::unique_ptr<char[]> shown(new char[capacity]);
    const uint32_t taken = wgpath_printable(text.c_str(), shown.get(), capacity);
    check(taken == text.size() && std::strlen(shown.get()) == taken);
    for (uint32_t i = 0; i < taken; ++i) check(uint8_t(shown[i]) >= 0x20 && uint8_t(shown[i]) != 0x7F);
    // Well-formed: no surrogate stands encoded on its own, and the text converts to UTF-16
    // and back byte for byte.
    for (uint32_t i = 0; i + 1 < taken; ++i) check(!(uint8_t(shown[i]) == 0xED && uint8_t(shown[i + 1]) >= 0xA0));
    std::unique_ptr<uint16_t[]> shown_wide(new uint16_t[capacity]);
    const int32_t shown_units = wgpath_to_wide(shown.get(), shown_wide.get(), capacity);
    check(shown_units >= 0);
    std::unique_ptr<char[]> shown_back(new char[capacity]);
    check(wgpath_from_wide(shown_wide.get(), uint32_t(shown_units), shown_back.get(), capacity) == int32_t(taken));
    check(std::memcmp(shown_back.get(), shown.get(), taken + 1) == 0);
    std::unique_ptr<char[]> shown_again(new char[capacity]);
    check(wgpath_printable(shown.get(), shown_again.get(), capacity) == taken);
    check(std::memcmp(shown.get(), shown_again.get(), taken + 1) == 0);
    const uint32_t short_capacity = capacity / 2 + 1;
    std::unique_ptr<char[]> cut(new char[short_capacity]);
    const uint32_t part = wgpath_printable(text.c_str(), cut.get(), short_capacity);
    check(part < short_capacity && std::memcmp(cut.get(), shown.get(), part) == 0);

    std::unique_ptr<uint16_t[]> long_form(new uint16_t[n + 9]);
    const int32_t formed = wgpath_long_form(units.data(), n, long_form.get(), n + 9);
    if (formed >= 0) {
        check(formed >= 4 && long_form[0] == '\\' && long_form[1] == '\\' &&
              (long_form[2] == '?' || long_form[2] == '.') && long_form[3] == '\\' && long_form[formed] == 0);
        check(uint32_t(formed) <= n + 6);
    }
    return 0;
}
