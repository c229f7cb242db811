// Fuzzes the reading of the companion's night state and palette from its memory, a random
// image of it read through the guarded-read interface: the window from its build marker
// to the end of its night palette. Input: a flag byte (bit 0: the known marker is planted;
// bit 1: the known night palette is planted; bit 2: with 0xFF top bytes; bit 3: one byte of
// the window, the next byte's choice, is changed afterwards), that byte, how many bytes of
// the window's start and end are missing (two bytes each), the state word, then the rest
// of the window. The result is the one the rules restated here give, and a palette read at
// night is the one in memory with its top bytes cleared.
#include <cstdint>
#include <cstring>
#include <vector>

#include "../game/stock_palette.h"
#include "fuzz_input.h"
#include "present/companion_night.h"
#include "present/relay_core.h"

namespace {

constexpr uint32_t base = 0x30000000;
constexpr uint32_t window = base + companion_marker_offset;
constexpr uint32_t window_size = companion_palette_offset + 1024 - companion_marker_offset;

// The released companion's night palette: each stock channel scaled by 116, 117 and 130
// / 256 (rounded), the key colour kept.
uint32_t known_colour(uint32_t i) {
    const uint32_t c = wgpal::stock_colour(i);
    if (i == wgpal::key_index) return c;
    auto ch = [](uint32_t v, uint32_t s) { return (v * s + 128) >> 8; };
    return ch(c >> 16 & 0xFF, 116) << 16 | ch(c >> 8 & 0xFF, 117) << 8 | ch(c & 0xFF, 130);
}

void put32(uint8_t *p, uint32_t v) {
    for (int k = 0; k < 4; ++k) p[k] = uint8_t(v >> (8 * k));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Reader in{data, size};
    const uint32_t flags = in.take(1), changed = in.take(1);
    const uint32_t front = in.take(2) % (window_size + 1), back = in.take(2) % (window_size + 1);
    const uint32_t state = in.take(4);
    std::vector<uint8_t> bytes(window_size, 0);
    std::memcpy(bytes.data(), in.rest(), in.left() < window_size ? in.left() : window_size);
    uint8_t *marker = bytes.data();
    uint8_t *state_word = bytes.data() + (companion_state_offset - companion_marker_offset);
    uint8_t *palette = bytes.data() + (companion_palette_offset - companion_marker_offset);
    if (flags & 1) std::memcpy(marker, companion_marker, sizeof companion_marker);
    put32(state_word, state);
    if (flags & 2)
        for (uint32_t i = 0; i < 256; ++i) put32(palette + 4 * i, known_colour(i) | (flags & 4 ? 0xFF000000u : 0));
    if (flags & 8) bytes[(changed * 29u) % window_size] ^= 0x01;
    const uint32_t cut = front + back < window_size ? front + back : window_size;
    MemoryImage image(window + front, bytes.data() + front, window_size - cut);

    palette_t read;
    read.fill(0xDEADBEEF);
    const NightRead r = wg_companion_night(image.source(), base, &read);

    const auto holds = [&](uint32_t offset, uint32_t length) { return image.holds(base + offset, length); };
    const bool marked = holds(companion_marker_offset, sizeof companion_marker) &&
                        std::memcmp(marker, companion_marker, sizeof companion_marker) == 0;
    if (!marked || !holds(companion_state_offset, 4)) {
        check(r == NightRead::unknown);
        return 0;
    }
    uint32_t word = 0;
    std::memcpy(&word, state_word, 4);
    if (word == 0) {
        check(r == NightRead::day);
        return 0;
    }
    if (!holds(companion_palette_offset, 1024)) {
        check(r == NightRead::unknown_palette);
        return 0;
    }
    palette_t want;
    for (uint32_t i = 0; i < 256; ++i) {
        std::memcpy(&want[i], palette + 4 * i, 4);
        want[i] &= 0x00FFFFFF;
    }
    check(read == want);
    check(r == (palette_recognition(&want) == night_palette_digest ? NightRead::night : NightRead::unknown_palette));
    check(!(flags & 2) || (flags & 8) || r == NightRead::night);   // the planted palette is the known one
    return 0;
}
