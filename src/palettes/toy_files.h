// Toy files: which module files are toys, where a toy's sidecar lives, and the marker
// section at the end of a toy file. Platform-free.
#pragma once
#include <cstdint>

#include "palettes/section_palette.h"

constexpr uint32_t toy_sidecar_capacity = 512;   // a sidecar holds 1 to 512 bytes

// '/' becomes '\', 'A'..'Z' become lower case, every other character is unchanged.
char lower(char character);

// 1 when path is a ".toy" file directly inside folder (compared through lower).
int wg20_toy_path(const char *folder, const char *path);

// Writes "Resource\Palettes\" + the toy's file name + ".palette.txt" to out; 1 or 0.
int wg22_toy_sidecar(const char *folder, const char *path, char *out, uint32_t capacity);

// 1 with the palette name in out, 0 when data ends in no marker section, -1 when the
// section is invalid.
int wg20_toy_metadata(const uint8_t *data, uint32_t length, char *out, uint32_t capacity);

// What the marker search found at the end of a toy file.
enum class MarkerFind : uint8_t {
    none,           // no end marker (or the file is 50 bytes or less)
    no_begin,       // an end marker without a begin marker within reach
    text_length,    // section text outside 11..90 bytes
    section,        // the section text is refused, or holds no or more than one section
    named,          // one section naming a palette
};

struct MarkerDetail {
    MarkerFind find;
    uint32_t text_length;
    int sections;            // the section reader's result on the text
    SectionDetail section;
};

// wg20_toy_metadata, saying in *detail (which may be null) what it found.
int wg20_toy_metadata_detail(const uint8_t *data, uint32_t length, char *out, uint32_t capacity,
                             MarkerDetail *detail);

// The section reader on the text of a toy's "PALETTE" resource of `size` bytes (null when
// the resource could not be loaded): -1 unless it holds 1 to 1023 bytes, else the reader's
// result, with the name in out and why in *detail (which may be null).
int wg20_toy_resource(const uint8_t *text, uint32_t size, char *out, uint32_t capacity, SectionDetail *detail);
