#include "entry/path_text.h"

#include <cstring>

namespace {

constexpr uint32_t surrogate_first = 0xD800;
constexpr uint32_t low_surrogate_first = 0xDC00;
constexpr uint32_t surrogate_last = 0xDFFF;

bool continuation(uint8_t c) { return (c & 0xC0) == 0x80; }

bool control(uint32_t code) { return code < 0x20 || (code >= 0x7F && code <= 0x9F); }

// Decodes the sequence at text: its code point in *code and its length, or 0 when the
// bytes there are no well-formed sequence. Surrogate code points pass only when allowed.
uint32_t decode(const uint8_t *text, bool surrogates, uint32_t *code) {
    const uint8_t c = text[0];
    if (c < 0x80) {
        *code = c;
        return 1;
    }
    // lowest refuses overlong forms after decoding: E0 80 80 gives 0, below 0x800. second_high
    // narrows the second byte where the lead alone allows too much.
    uint32_t length = 0, value = 0, lowest = 0, second_low = 0x80, second_high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2, value = c & 0x1F, lowest = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3, value = c & 0x0F, lowest = 0x800;
        // ED A0 80 would be the surrogate D800, so 0x9F ends the range at D7FF.
        if (c == 0xED && !surrogates) second_high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4, value = c & 0x07, lowest = 0x10000;
        // F4 8F BF BF is 0x10FFFF, the last code point; a second byte of 0x90 would pass it.
        if (c == 0xF4) second_high = 0x8F;
    } else {
        return 0;
    }
    // A terminator fails this range and the check in the loop, so a sequence cut short is never
    // read past its NUL.
    if (text[1] < second_low || text[1] > second_high) return 0;
    for (uint32_t k = 1; k < length; ++k) {
        if (!continuation(text[k])) return 0;
        value = value << 6 | (text[k] & 0x3F);
    }
    if (value < lowest) return 0;
    *code = value;
    return length;
}

}  // namespace

int32_t wgpath_to_wide(const char *text, uint16_t *out, uint32_t capacity) {
    if (!text || !out || capacity == 0) return -1;
    const auto *at = reinterpret_cast<const uint8_t *>(text);
    uint32_t n = 0;
    while (*at) {
        uint32_t code = 0;
        const uint32_t length = decode(at, true, &code);
        if (length == 0) return -1;
        at += length;
        const uint32_t units = code >= 0x10000 ? 2 : 1;
        // Equality is refused too, since one unit must stay for the terminator: a pair needs a
        // capacity of 3.
        if (n + units >= capacity) return -1;
        if (units == 2) {
            // 0x1F600 less 0x10000 is 0xF600, which splits into 0x3D and 0x200 and gives D83D
            // DE00.
            code -= 0x10000;
            out[n++] = uint16_t(surrogate_first + (code >> 10));
            out[n++] = uint16_t(low_surrogate_first + (code & 0x3FF));
        } else {
            out[n++] = uint16_t(code);
        }
    }
    out[n] = 0;
    return int32_t(n);
}

int32_t wgpath_from_wide(const uint16_t *text, uint32_t length, char *out, uint32_t capacity) {
    if ((!text && length != 0) || !out || capacity == 0) return -1;
    uint32_t n = 0;
    for (uint32_t i = 0; i < length; ++i) {
        uint32_t code = text[i];
        const bool high = code >= surrogate_first && code < low_surrogate_first;
        // Only a high unit followed by a low one is joined; a lone surrogate keeps its value and
        // takes the three-byte branch below.
        if (high && i + 1 < length && text[i + 1] >= low_surrogate_first &&
            text[i + 1] <= surrogate_last) {
            code = 0x10000 + ((code - surrogate_first) << 10) + (text[++i] - low_surrogate_first);
        }
        uint8_t bytes[4];
        uint32_t count = 0;
        if (code < 0x80) {
            bytes[count++] = uint8_t(code);
        } else if (code < 0x800) {
            bytes[count++] = uint8_t(0xC0 | code >> 6);
            bytes[count++] = uint8_t(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            bytes[count++] = uint8_t(0xE0 | code >> 12);
            bytes[count++] = uint8_t(0x80 | (code >> 6 & 0x3F));
            bytes[count++] = uint8_t(0x80 | (code & 0x3F));
        } else {
            bytes[count++] = uint8_t(0xF0 | code >> 18);
            bytes[count++] = uint8_t(0x80 | (code >> 12 & 0x3F));
            bytes[count++] = uint8_t(0x80 | (code >> 6 & 0x3F));
            bytes[count++] = uint8_t(0x80 | (code & 0x3F));
        }
        if (n + count >= capacity) return -1;
        std::memcpy(out + n, bytes, count);
        n += count;
    }
    out[n] = '\0';
    return int32_t(n);
}

int32_t wgpath_name_utf8(const char *name, TextDecoder decode, char *out, uint32_t capacity) {
    if (!name || !out || capacity == 0) return -1;
    out[0] = '\0';
    // UTF-16 never takes more units than the UTF-8 or single-byte text had bytes.
    constexpr uint32_t unit_capacity = 1024;
    uint16_t wide[unit_capacity];
    const size_t length = std::strlen(name);
    if (length >= unit_capacity) return -1;
    if (wgpath_to_wide(name, wide, unit_capacity) >= 0) {   // UTF-8 already: kept as it is
        if (length >= capacity) return -1;
        std::memcpy(out, name, length + 1);
        return int32_t(length);
    }
    const int32_t units = decode ? decode(name, wide, unit_capacity) : -1;
    if (units < 0 || uint32_t(units) >= unit_capacity) return -1;
    const int32_t bytes = wgpath_from_wide(wide, uint32_t(units), out, capacity);
    if (bytes < 0) out[0] = '\0';
    return bytes;
}

int32_t wgpath_long_form(const uint16_t *full, uint32_t length, uint16_t *out, uint32_t capacity) {
    if (!full || !out) return -1;
    static constexpr uint16_t long_prefix[] = {'\\', '\\', '?', '\\'};
    static constexpr uint16_t unc_prefix[] = {'\\', '\\', '?', '\\', 'U', 'N', 'C', '\\'};
    const auto slash = [&](uint32_t i) { return i < length && full[i] == '\\'; };
    const uint16_t *prefix = nullptr;
    uint32_t prefix_length = 0, skip = 0;
    // Must come before the network case, as these forms start with two separators as well.
    if (slash(0) && slash(1) && length > 3 && (full[2] == '?' || full[2] == '.') && slash(3)) {
        prefix_length = 0;   // already a long or device path
    } else if (length >= 3 && ((full[0] | 0x20) >= 'a' && (full[0] | 0x20) <= 'z') &&
               full[1] == ':' && slash(2)) {
        prefix = long_prefix, prefix_length = 4;
    } else if (slash(0) && slash(1) && length > 2 && !slash(2)) {
        // For \\srv\x, 7 units, the 2 separators are skipped and 8 prefix units added, 13 in all.
        prefix = unc_prefix, prefix_length = 8, skip = 2;
    } else {
        return -1;
    }
    const uint64_t total = uint64_t(prefix_length) + length - skip;
    if (total >= capacity) return -1;
    if (prefix_length) std::memcpy(out, prefix, prefix_length * sizeof *out);
    std::memcpy(out + prefix_length, full + skip, (length - skip) * sizeof *out);
    out[total] = 0;
    return int32_t(total);
}

uint32_t wgpath_printable(const char *text, char *out, uint32_t capacity) {
    if (!out || capacity == 0) return 0;
    uint32_t n = 0;
    const auto *at = reinterpret_cast<const uint8_t *>(text ? text : "");
    while (at[n]) {
        // decode stops at a NUL, which is no continuation byte.
        uint32_t code = 0;
        const uint32_t length = decode(at + n, false, &code);
        // A malformed byte is taken alone, so decoding resumes at the very next byte.
        const uint32_t taken = length ? length : 1;
        if (n + taken >= capacity) break;
        // U+0085 is the two bytes C2 85 and becomes two question marks, which keeps n valid as the
        // index into both texts.
        if (length == 0 || control(code)) std::memset(out + n, '?', taken);
        else std::memcpy(out + n, at + n, taken);
        n += taken;
    }
    out[n] = '\0';
    return n;
}
