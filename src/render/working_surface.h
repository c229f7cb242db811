// The two working surfaces: the current stage surface and one spare, exchanged by
// pointers so that the game may alternate between two drawports without losing ownership.
#pragma once
#include <cstdint>

#include "render/render_types.h"

// Forgets the current surface (and the relay drawport); the planes stay as they are.
void reset();

// Exchanges the current surface with the spare. Callers make sure the spare exists.
void swap_surface();

// Makes the drawport's surface current when the spare holds it.
void select_surface(uint32_t drawport);

// Before the planes are re-initialised for `drawport`: moves a current surface of another
// drawport that holds owned pixels into the spare (allocated on first need).
void preserve_surface(uint32_t drawport);

// Makes `drawport` the stage surface with `layout`: the previous surface is preserved, the
// owners are cleared and the indices start from `pixels`, a snapshot of the drawport (the
// before-snapshot of a capture).
void adopt_surface(uint32_t drawport, const PortLayout &layout, const uint8_t *pixels);

// Rebuilds the column spans of rows first..last of the current surface from its owner
// plane: for any pass other than capture that gives pixels an owner.
void rebuild_columns(int32_t first, int32_t last);

// Widens the column spans of rows first..last of the current surface to hold columns
// begin..end - 1: for a pass that gives owners only inside that rectangle.
void widen_columns(int32_t first, int32_t last, int32_t begin, int32_t end);

// 0 when row `row` of the current surface holds no owned pixel in columns x..x+width-1, as
// its row range and column span show; 1 when it may.
int surface_row_owns(int32_t row, int32_t x, int32_t width);
