// Paints through the palette bridge: the game asks the companion "Wigglings+.toy" to paint
// an 8-bit image (768 bytes a row, the bottom row first) into the stage with a palette of
// its own, or through an index map only, as a companion module does; from inside an
// actor's stage draw, or outside any draw. The game keeps what it asked for and what the
// bridge answered, to check the screen against it.
#pragma once
#include <cstdint>
#include <string>

#include "world.h"

namespace wgpaint {

enum class Image {
    ramp,    // source byte at column c, row r (from the bottom): (index + c + 16 r) & 255
    solid,   // every byte the index
};

struct PaintSpec {
    int32_t left, top, width, height;   // the stage rectangle
    Image image;
    uint8_t index;
    std::string palette;                // a palette bitmap in Resource\Palettes, or "none"
    int32_t source_x;
    int32_t source_row;
    uint32_t record_size;
    uint32_t palette_set;
};

// Reads the palette and then paints in the actor's next stage draw, or at once (outside any
// draw) when `actor` is null. False with a message when the palette cannot be read, the
// companion cannot paint or the actor has no stage draw of its own.
bool paint(wg::Actor *actor, const PaintSpec &spec, std::string &error);

// How the companion hands its palettes over: as 0x00RRGGBB, or with 0xFF in every top byte
// and colour 0 inverted (colour 0 is transparent, so it carries no colour).
void set_alpha(bool alpha);

// The paints the game keeps: those waiting for their actor's draw and the last that ran.
size_t paints_kept();

// The last paint that ran returned `painted` and left `set` in its request (when given).
bool expect_result(int32_t painted, bool check_set, uint32_t set, std::string &error);

// Every screen pixel of the last paint's rectangle whose source byte is not 0 shows that
// byte's colour in the paint's palette; without a palette, the stage holds the index map's
// index for it and the screen shows the live colour of that index.
bool expect_painted(std::string &error);

}  // namespace wgpaint
