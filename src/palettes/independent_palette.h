// Palettes and the BMP colour-table reader. Platform-free.
#pragma once
#include <array>
#include <cstdint>

using palette_t = std::array<uint32_t, 256>;   // entry i = 0x00RRGGBB of index i

constexpr uint32_t key_index = 253;            // the game's transparent key colour
constexpr uint32_t key_colour = 0x00FF00FF;

// Converts the colour table of a BMP file image into dst. Returns the colour count
// (1..256), or 0 when the image is refused (dst is then untouched).
uint32_t wg12_palette_from_bmp_prefix_count(palette_t *dst, const uint8_t *image,
                                            uint32_t available, uint32_t file_size,
                                            const palette_t *fill);
