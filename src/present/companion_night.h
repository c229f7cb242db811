// The companion module "Wigglings+.toy" as presentation knows it: the code bytes that
// identify its build, its day/night state word and its night palette, at fixed offsets
// from its base, the recognition of its known night palette, and the reading of them from
// the companion's memory. Platform-free.
#pragma once
#include <cstdint>

#include "palettes/independent_palette.h"
#include "patching/site_checks.h"

constexpr char companion_file_name[] = "Wigglings+.toy";
constexpr uint32_t companion_marker_offset = 0x36B803;
constexpr uint32_t companion_state_offset = 0x36D000;
constexpr uint32_t companion_palette_offset = 0x36D100;

// Code bytes of the known build at its base + companion_marker_offset.
inline constexpr uint8_t companion_marker[11] = {0xE8, 0x78, 0xF8, 0xFF, 0xFF, 0x8D,
                                                 0x98, 0x00, 0x20, 0x00, 0x00};

// Recognition digest (palette_recognition) of the night palette of the build the marker
// identifies; a companion reporting night with any other palette is shown with the day
// table.
constexpr uint32_t night_palette_digest = 0x47F424CFu;

// Clears the top byte of every entry of the companion's palette as read, and says whether
// it is the known night palette (1) or not (0).
int known_night_palette(palette_t *palette);

// What the companion loaded at `base` says about the night, read through `memory`.
enum class NightRead : uint8_t {
    unknown,           // its build marker differs or its state word cannot be read
    day,               // its state word is 0
    unknown_palette,   // night, but its palette cannot be read or is not the known one
    night,             // night with the known palette
};

// Reads the marker, then the state word and, at night, the palette into `palette` (top
// bytes cleared, as known_night_palette leaves them).
NightRead wg_companion_night(const CodeSource &memory, uint32_t base, palette_t *palette);
