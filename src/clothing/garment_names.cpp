/*
 * Turns the name from a garment record into a bare file name ending in ".clo", or refuses it and
 * says why. A bounded scan finds the NUL and the last slash, then check_base judges what follows
 * that slash. Only a name that passes is copied out; until then the output is an empty string.
 */
#include "clothing/garment_names.h"

#include <cstring>

namespace {

constexpr char extension[] = ".clo";
constexpr uint32_t extension_length = 4;

bool control(uint8_t c) { return (c >= 1 && c <= 31) || c == 127; }

// strchr also finds the NUL that ends its set, so a zero byte has to be ruled out first.
bool refused_in_base(uint8_t c) { return c != 0 && std::strchr("\"*:<>?|", c) != nullptr; }

uint8_t fold(uint8_t c) { return c >= 'A' && c <= 'Z' ? uint8_t(c + ('a' - 'A')) : c; }

bool ends_in_extension(const uint8_t *base, uint32_t length) {
    if (length <= 3) return false;
    for (uint32_t i = 0; i < extension_length; ++i)
        if (fold(base[length - extension_length + i]) != uint8_t(extension[i])) return false;
    return true;
}

}  // namespace

int wg18_garment_name(const uint8_t *name, uint32_t available, char *out) {
    return wg18_garment_name_check(name, available, out, nullptr);
}

namespace {

// The checks of wg18_garment_name over a name of `length` bytes whose base starts at `base`.
GarmentNameCheck check_base(const uint8_t *name, uint32_t length, uint32_t base) {
    const uint8_t *b = name + base;
    const uint32_t base_length = length - base;
    // This test comes first because the later ones read the first and last byte of the base.
    if (length == 0 || base_length == 0) return {GarmentNameFault::empty, 0};
    for (uint32_t i = 0; i < base_length; ++i)
        if (refused_in_base(b[i])) return {GarmentNameFault::character, b[i]};
    if (b[0] == '.') return {GarmentNameFault::leading_dot, 0};
    if (b[base_length - 1] == '.' || b[base_length - 1] == ' ') return {GarmentNameFault::trailing, 0};
    return {GarmentNameFault::none, 0};
}

}  // namespace

int wg18_garment_name_check(const uint8_t *name, uint32_t available, char *out, GarmentNameCheck *check) {
    // Preset so that the early returns for a null pointer or an unended name already report a
    // fault.
    GarmentNameCheck c{GarmentNameFault::no_end, 0};
    if (check) *check = c;
    if (out == nullptr) return 0;
    out[0] = '\0';
    if (name == nullptr) return 0;
    const uint32_t scan = available < garment_name_scan ? available : garment_name_scan;
    uint32_t length = 0, base = 0;
    for (;; ++length) {
        if (length == scan) return 0;   // no end within the first 64 bytes
        const uint8_t ch = name[length];
        if (ch == 0) break;
        if (control(ch)) {
            if (check) *check = {GarmentNameFault::control, ch};
            return 0;
        }
        // Each slash moves the base on: "a/b\hat" ends with base 4 and yields "hat.clo". A slash
        // at the very end leaves an empty base.
        if (ch == '/' || ch == '\\') base = length + 1;
    }
    c = check_base(name, length, base);
    if (check) *check = c;
    if (c.fault != GarmentNameFault::none) return 0;
    const uint8_t *b = name + base;
    const uint32_t base_length = length - base;
    std::memcpy(out, b, base_length);
    uint32_t end = base_length;
    if (!ends_in_extension(b, base_length)) {
        // The longest base is 63 characters; with the four added here and the NUL it fills the 68
        // bytes exactly.
        std::memcpy(out + end, extension, extension_length);
        end += extension_length;
    }
    out[end] = '\0';
    return 1;
}
