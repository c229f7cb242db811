// Fuzzes the garment name rules. The first input byte chooses how many of the remaining
// bytes may be read (0..80), the rest is the name as the game keeps it.
#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz_input.h"
#include "clothing/garment_names.h"
#include "palettes/baby_names.h"

namespace {

bool ends_in_clo(const char *s, size_t n) {
    return n > 4 && wg17_name_equal(s + n - 4, ".clo");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    const uint32_t available = data[0] % 81;
    const size_t length = size - 1 < available ? size - 1 : available;
    // Exactly the bytes that may be read, so that any read beyond them is caught.
    std::unique_ptr<uint8_t[]> name(new uint8_t[length ? length : 1]);
    std::memcpy(name.get(), data + 1, length);
    char out[garment_name_capacity];
    std::memset(out, '#', sizeof out);

    const int r = wg18_garment_name(length ? name.get() : nullptr, uint32_t(length), out);
    check(r == 0 || r == 1);
    const size_t n = strnlen(out, sizeof out);
    check(n < sizeof out);
    if (r == 0) {
        check(n == 0);
        return 0;
    }
    // A file name under the clothes folder: no directory, nothing Windows refuses, not
    // starting with a dot, ending in ".clo".
    check(ends_in_clo(out, n));
    check(out[0] != '.');
    for (size_t i = 0; i < n; ++i) {
        const uint8_t c = uint8_t(out[i]);
        check(c >= 32 && c != 127 && !std::strchr("\\/\"*:<>?|", c));
    }
    // It is the base of the name, with ".clo" appended only where it did not end so.
    const uint8_t *end = static_cast<const uint8_t *>(std::memchr(name.get(), 0, length));
    check(end != nullptr && end - name.get() < 64);
    const uint8_t *base = end;
    while (base > name.get() && base[-1] != '/' && base[-1] != '\\') --base;
    const size_t base_length = size_t(end - base);
    check(std::memcmp(out, base, base_length) == 0);
    check(n == base_length || (n == base_length + 4 && std::strcmp(out + base_length, ".clo") == 0));
    // The result is its own normal form, when it is short enough to be a name itself.
    char again[garment_name_capacity];
    const int twice = wg18_garment_name(reinterpret_cast<const uint8_t *>(out), uint32_t(n + 1), again);
    check(twice == (n < garment_name_scan ? 1 : 0));
    check(!twice || std::strcmp(again, out) == 0);
    return 0;
}
