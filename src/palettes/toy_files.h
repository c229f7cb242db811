// Toy files: which module files are toys, where a toy's sidecar lives, and the marker
// section at the end of a toy file. Platform-free.
#pragma once
#include <cstdint>

// '/' becomes '\', 'A'..'Z' become lower case, every other character is unchanged.
char lower(char character);

// 1 when path is a ".toy" file directly inside folder (compared through lower).
int wg20_toy_path(const char *folder, const char *path);

// Writes "Resource\Palettes\" + the toy's file name + ".palette.txt" to out; 1 or 0.
int wg22_toy_sidecar(const char *folder, const char *path, char *out, uint32_t capacity);

// 1 with the palette name in out, 0 when data ends in no marker section, -1 when the
// section is invalid.
int wg20_toy_metadata(const uint8_t *data, uint32_t length, char *out, uint32_t capacity);
