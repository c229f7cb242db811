/*
 * Identifies the companion by its marker before believing its state word, and accepts its palette
 * only by digest.
 */
#include "present/companion_night.h"

#include <cstring>

#include "present/relay_core.h"

int known_night_palette(palette_t *palette) {
    if (palette == nullptr) return 0;
    // Masks in place before digesting: 0x80123456 becomes 0x00123456, so top bytes cannot affect
    // recognition.
    for (uint32_t &c : *palette) c &= 0x00FFFFFF;
    return palette_recognition(palette) == night_palette_digest;
}

NightRead wg_companion_night(const CodeSource &memory, uint32_t base, palette_t *palette) {
    if (memory.read == nullptr || palette == nullptr) return NightRead::unknown;
    uint8_t code[sizeof companion_marker];
    uint32_t state = 0;
    if (!memory.read(memory.context, base + companion_marker_offset, code, sizeof code) ||
        std::memcmp(code, companion_marker, sizeof code) != 0 ||
        !memory.read(memory.context, base + companion_state_offset, &state, sizeof state))
        return NightRead::unknown;
    if (state == 0) return NightRead::day;
    // `palette` may already be overwritten when this returns unknown_palette, so frame_table
    // copies it to its base only on `night`.
    if (!memory.read(memory.context, base + companion_palette_offset, palette->data(), sizeof(palette_t)) ||
        !known_night_palette(palette))
        return NightRead::unknown_palette;
    return NightRead::night;
}
