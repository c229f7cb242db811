// Textures: picture files loaded as the game loads them, through a memory object and the
// picture load routine (0x4ACAD8), which converts them to live palette indices with the
// conversion routine (0x4AD394); either on the texture path, from the texture load call
// (0x4FABF2), or through a plain picture load (0x4ACC10). An actor holds a loaded picture
// and draws it as part of its own drawing, index 253 transparent.
#pragma once
#include <cstdint>
#include <string>

#include "world.h"

namespace wgtexture {

// The game's conversion: the packed DIB's pixels (4 bits, 8 bits with up to 256 colours,
// or 24 bits) as the live palette index nearest to each colour (the first exact one), in
// rows of (width + 3) & ~3 bytes in the picture's row order; the padding bytes after each
// row are not written. False, with the destination untouched, for a picture it cannot
// convert.
bool convert_picture(uint8_t *destination, const uint8_t *dib, uint32_t size);

enum class Path { texture, picture };

// Loads the BMP file through `path` and gives it to the actor at (dx, dy) from its position.
bool hold(wg::Actor *owner, int dx, int dy, Path path, const std::string &file,
          std::string &error);

// Checks the picture the actor holds, on the stage, the screen and in its loaded pixels:
// with `own_indices` each pixel whose picture index is 10..245 holds that index and every
// other the game's conversion; without, every pixel holds the game's conversion. The
// loaded rows' padding bytes must be as the game left them. On the screen, where the
// owner's drawing changed the stage pixel (the actor map), an index 10..245 shows the colour
// of `palette` (a palette bitmap name) for it; any other pixel, and every pixel with the
// palette "stock", shows the live colour of its index.
bool expect(wg::Actor *owner, bool own_indices, const std::string &palette, std::string &error);

}  // namespace wgtexture
