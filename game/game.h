// The stand-in game's engine: global data words, live palette, screen, drawports and the
// start-up that every program holding the fixed-address code runs (the game itself and
// in-process tests).
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game_map.h"
#include "game_types.h"

namespace wg {

// Global data words at their fixed addresses.
inline HDC &screen_dc() { return *reinterpret_cast<HDC *>(wgmap::screen_dc); }
inline uint8_t *live_palette() { return reinterpret_cast<uint8_t *>(wgmap::live_palette); }
inline Drawport *&screen_drawport() {
    return *reinterpret_cast<Drawport **>(wgmap::screen_drawport);
}
inline GameObject *&game_object() { return *reinterpret_cast<GameObject **>(wgmap::game_object); }
inline void *&slot(int n) { return reinterpret_cast<void **>(wgmap::slot_table)[n]; }

// Fills every dispatch slot with the game's own routine bodies.
void install_dispatch();

// The little-endian 32-bit word at p, and the colour 0x00RRGGBB of the blue, green, red
// bytes at p (the order of BMP colour tables and 24-bit pixels).
inline uint32_t le32(const uint8_t *p) {
    return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}
inline uint32_t bgr_colour(const uint8_t *p) {
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// Live palette entries as 0x00RRGGBB.
uint32_t live_colour(uint32_t index);
void set_live_colour(uint32_t index, uint32_t rgb);

// Reads the game executable's "PALETTE" bitmap resource into the live palette; entries the
// resource does not give are black. Returns the number of colours it gave, 0 on failure.
int load_palette_resource();

// The screen: a memory DC holding a top-down 32-bit DIB section, and the screen drawport.
bool screen_create(int width, int height);
void screen_destroy();
int screen_width();
int screen_height();
uint32_t *screen_pixels();       // 0x00RRGGBB, top-down, screen_width() per row
bool screen_write_bmp(const char *path);
// Writes a 24-bit BMP of width x height pixels 0x00RRGGBB given top row first.
bool write_rgb_bmp(const char *path, int width, int height, const uint32_t *pixels);

// Offscreen 8-bit drawports (bottom-up, rows padded to 4 bytes), origin 0,0.
Drawport *drawport_create(int width, int height, uint8_t fill);
void drawport_destroy(Drawport *port);

// Reads a whole file (at most 64 MiB); false when it cannot.
bool read_whole_file(const std::string &path, std::vector<uint8_t> &out);

// The colour table of the palette bitmap "Resource\Palettes\" + name + ".bmp" (relative to
// the current folder) as 256 entries 0x00RRGGBB, entries past the table 0; false with a
// message when it is missing or not an 8-bit bitmap.
bool palette_bitmap(const std::string &name, uint32_t *colours, std::string &error);

// Start-up shared by the game and in-process tests: dispatch slots, live palette, screen
// of the given size, game object. Returns 0 on success or a message.
const char *game_start(int screen_w, int screen_h);

}  // namespace wg
