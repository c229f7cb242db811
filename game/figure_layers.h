// A baby's figure is drawn in two layers, each into one of the figure's scratch drawports:
// the figure itself (body, limbs, its balls), then the balls worn over it. Each layer is laid
// onto the drawport the baby is drawn into by an outline composite of the baby renderer, key
// 253: the plain composite from call site 0x48C22A (figure) or 0x48C319 (over), or, with an
// outline, the masked composite from 0x48C271 or 0x48C398, whose mask is a dark ring
// (outline_index) round the layer drawn into the other scratch drawport.
//
// The other modes lay the over layer on in ways the game does not normally use: with key 0
// (the layer drawn on index 0), from a third drawport that is not the figure's, one pixel to
// the right of the figure's, or a first composite 513 pixels wide (the figure's scratch
// drawports then 520 pixels wide).
#pragma once
#include <cstdint>

#include "game_types.h"

namespace wg {

enum class Outline { plain, masked, key0, foreign, offset, wide };

constexpr uint8_t outline_index = 10;   // 141414 in the stock palette
constexpr int wide_composite = 513;

// How the figure's layers are laid on from now on.
void figure_outline(Figure *figure, Outline mode);

// The drawport the figure's layer (0 figure, 1 over) is drawn into for a baby at `box`,
// made ready (its key index over the box); null when the figure has none.
Drawport *layer_port(Figure *figure, int layer, const WgRect &box);

// Lays the finished layer onto `port` at `box`.
void lay_layer(Figure *figure, int layer, Drawport *port, const WgRect &box);

// Forgets what was kept for the figure.
void figure_layers_forget(Figure *figure);

}  // namespace wg
