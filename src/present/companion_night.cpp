/*
 * Matches by digest alone; the caller's palette stays masked even on a mismatch.
 */
#include "present/companion_night.h"

#include "present/relay_core.h"

int known_night_palette(palette_t *palette) {
    if (palette == nullptr) return 0;
    for (uint32_t &c : *palette) c &= 0x00FFFFFF;
    return palette_recognition(palette) == night_palette_digest;
}
