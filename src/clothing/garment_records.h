// The ball kinds of a baby's figure: the game's garment records attached to the figure
// (flat records listing balls, AddBall records naming a run of extra balls) are walked and
// each ball is given its garment kind in cloth_flags. Platform-free: game memory is reached
// through the reader's guarded read, so the walk runs against any image of it.
#pragma once
#include <cstdint>

#include "clothing/clothing_state.h"

struct GarmentReader {
    // The guarded read of game memory: 1 when all `length` bytes were copied.
    int (*read)(uint32_t address, void *buffer, uint32_t length);
    // The garment kind (1..81) of a record's name; at least 64 bytes at `name` are readable.
    uint8_t (*garment_kind)(const char *name);
};

// Loads cloth_flags, cloth_ball_count, cloth_figure and has_custom_cloth of `state` for the
// figure object at `figure` (nothing to do when they already describe it). 1 when they do
// now; 0 when the figure's data could not be read, with cloth_ball_count 0. Counts the
// records and their refusals in `state`.
int wg18_load_cloth_flags(ClothingState *state, const GarmentReader *reader, uint32_t figure);

// One claim of a record walk: a garment ball (flag not 0) not claimed before takes `kind`;
// a second claim makes it a stock-garment ball and counts a conflict.
void garment_claim(ClothingState *state, uint32_t ball, uint8_t kind, uint8_t *claimed);
