// Garment kinds: a garment name resolved once per process to the stock colours or to a
// palette of its own, and the garment kind of each ball of the figure being drawn.
#pragma once
#include <cstdint>

// The garment kind (1..81) of the game's NUL-terminated garment name (at least 64 readable
// bytes at `name`). On first sight of a name its file "Resource\Clothes\<name>" is searched
// for a "[Palette]" section and the palette it names is loaded into the palette table;
// every problem yields 1 (stock colours) and is counted, and a name is never retried.
uint8_t garment_kind(const char *name);

// Loads the ball kinds of the figure object (see garment_records.h) through the guarded
// read. 1 when they describe the figure, 0 when its data could not be read.
int load_cloth_flags(uint32_t figure);

// The garment kind of one ball of the figure, or -1 when the figure's ball kinds cannot be
// loaded or the ball is not one of its balls.
int32_t cloth_kind(uint32_t figure, int32_t ball);
