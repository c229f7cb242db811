/*
 * Checks and copies baby names found in raw bytes, and compares names with ASCII case folded. A
 * save's name goes from wg17_save_name into wg17_live_name_check, which applies the file-name
 * rules; wg17_save_matches then compares the result with a given name. The two window readers work
 * at a known position: one confirms an expected name, the other extracts an unknown one. No state
 * is kept between calls.
 */
#include "palettes/baby_names.h"

#include <cstring>

namespace {

constexpr uint32_t header_capacity = 80;

uint8_t fold(uint8_t c) { return c >= 'A' && c <= 'Z' ? uint8_t(c + ('a' - 'A')) : c; }

// Zero is left out because the callers treat it as the terminator. Bytes from 0x80 up pass, so
// accented letters in a code page are accepted.
bool control(uint8_t c) { return (c >= 0x01 && c <= 0x1F) || c == 0x7F; }

// Characters that Windows refuses in file names.
bool reserved(uint8_t c) { return c != 0 && std::strchr("\\/:*?\"<>|", c) != nullptr; }

}  // namespace

int wg17_name_equal(const char *a, const char *b) {
    const auto *x = reinterpret_cast<const uint8_t *>(a);
    const auto *y = reinterpret_cast<const uint8_t *>(b);
    for (;; ++x, ++y) {
        if (fold(*x) != fold(*y)) return 0;
        // The bytes are already known to be equal here, so a zero in x ends both names. A shorter
        // name differs at its terminator and returns 0 above.
        if (*x == 0) return 1;
    }
}

int wg17_live_name(const uint8_t *source, uint32_t length, char *out, uint32_t capacity) {
    return wg17_live_name_check(source, length, out, capacity, nullptr);
}

int wg17_live_name_check(const uint8_t *source, uint32_t length, char *out, uint32_t capacity,
                         NameCheck *check) {
    NameCheck c{NameFault::no_end, 0, 0};
    if (check) *check = c;
    if (!out || capacity <= 1 || !source) return 0;
    out[0] = '\0';
    // The terminator must lie within both limits: with capacity 80, a name of 79 characters passes
    // and one of 80 is refused as no_end.
    const uint32_t limit = length < capacity ? length : capacity;
    for (uint32_t i = 0; i < limit; ++i) {
        const uint8_t ch = source[i];
        if (ch == 0) {
            // The order matters: source[i - 1] may be read only once i == 0 has been ruled out.
            c.fault = i == 0                                          ? NameFault::empty
                      : source[0] == ' '                              ? NameFault::leading_blank
                      : source[i - 1] == '.' || source[i - 1] == ' ' ? NameFault::trailing
                                                                      : NameFault::none;
            if (check) *check = c;
            out[c.fault == NameFault::none ? i : 0] = '\0';
            return c.fault == NameFault::none ? 1 : 0;
        }
        if (control(ch) || reserved(ch)) {
            c = {NameFault::character, i, ch};
            break;
        }
        out[i] = char(ch);
    }
    if (check) *check = c;
    out[0] = '\0';
    return 0;
}

int wg17_save_name(const uint8_t *save, uint32_t length, char *out, uint32_t capacity, NameCheck *check) {
    if (check) *check = {};
    if (out && capacity) out[0] = '\0';
    if (!save || length < 4) return 0;
    return wg17_live_name_check(save + 2, length - 2, out, capacity, check);
}

int wg17_save_matches(const uint8_t *save, uint32_t length, const char *name) {
    if (!name) return 0;
    char header[header_capacity];
    return wg17_save_name(save, length, header, header_capacity, nullptr) && wg17_name_equal(header, name);
}

int wg17_field_matches(const uint8_t *window, uint32_t count, uint32_t position, const char *name) {
    if (!window || !name || name[0] == '\0' || position >= count) return 0;
    const size_t length = std::strlen(name);
    // Subtracting from count cannot wrap, since position < count was checked above.
    if (length > count - position) return 0;
    for (size_t k = 0; k < length; ++k)
        if (fold(window[position + k]) != fold(uint8_t(name[k]))) return 0;
    // A length byte may count the name alone, or the name and its terminator; in the
    // second case the terminator must be there, or "Bob" would match the field "Bobs".
    const bool ends_in_control = position + length < count && window[position + length] < 0x20;
    if (position > 0 && window[position - 1] == length) return 1;
    return ends_in_control;
}

int wg17_tagged_name(const uint8_t *window, uint32_t count, uint32_t start, char *out,
                     uint32_t capacity) {
    if (!window || !out || capacity <= 1 || start == 0 || start >= count) return 0;
    if (window[start - 1] != 0x01) return 0;
    const void *nul = std::memchr(window + start, 0, count - start);
    if (!nul) return 0;
    const uint32_t end = uint32_t(static_cast<const uint8_t *>(nul) - window);
    // At least one name character must precede the five suffix bytes. For "Bob 0042", end - start
    // is 8, the suffix is " 0042" and the name length is 3.
    if (end - start <= 5) return 0;
    const uint8_t *suffix = window + end - 5;
    if (suffix[0] != ' ') return 0;
    for (int k = 1; k <= 4; ++k)
        if (suffix[k] < '0' || suffix[k] > '9') return 0;
    const uint32_t length = end - 5 - start;
    const uint8_t *name = window + start;
    if (length >= capacity || name[0] == ' ' || name[length - 1] == ' ' || name[length - 1] == '.')
        return 0;
    for (uint32_t k = 0; k < length; ++k)
        if (control(name[k]) || reserved(name[k])) return 0;
    std::memcpy(out, name, length);
    out[length] = '\0';
    return 1;
}
