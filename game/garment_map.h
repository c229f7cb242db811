// The garment map: beside the actor map, for every stage pixel that a baby's drawing
// changed last, the dress number of the garment whose primitive drew it (garments.h), 0 when
// a body primitive (or anything else) drew it. Kept only while the world tracks its actors.
// Each primitive of a baby's drawing is watched in the drawport it draws into (the stage or
// a scratch drawport, whose composites carry what they copy onto the stage); at the end of
// each stage draw the stage pixels it changed take the dress number that drew the index
// they show.
#pragma once
#include <cstdint>

#include "game_types.h"

namespace wg {

// A new actor map (or none): the garment map starts over at the stage's size.
void garment_map_reset(int width, int height);

// A stage draw starts (or, for a baby carried by another actor, a part of one).
void garment_map_draw_begin();
// A primitive drawing into `port` within `area` (drawport coordinates) is about to run;
// after it, the pixels it changed are credited to dress number `dress`.
void garment_map_primitive_begin(const Drawport *port, const WgRect &area);
void garment_map_primitive_end(const Drawport *port, uint8_t dress);
// A keyed copy of a w x h block from bitmap position (sx, sy) of `src` to (dx, dy) of
// `dst` (top-down rows): what it copies keeps its credit.
void garment_map_copy(const Drawport *src, const Drawport *dst, int sx, int sy, int dx, int dy,
                      int w, int h, uint8_t key);
// The stage draw ends: every stage pixel that differs from `before` (the stage's indices
// when the draw started, top-down) takes its credit.
void garment_map_draw_end(const Drawport *stage, const uint8_t *before);
// A background restore or fill gives the rectangle back to the scenery.
void garment_map_clear(int left, int top, int right, int bottom);

// The map, top-down, stage width per row; null when none is kept.
const uint8_t *garment_map();

}  // namespace wg
