// The clothing call-site handlers: the game's ball texture, circle, paint-pass, line and
// polygon routines reach them through eight rewritten calls of its baby renderer. Each runs
// the game's routine exactly once with the arguments as received; inside a captured baby
// draw it also works out the garment kind of the primitive and marks the pixels it changed
// in cloth_mask (the kind) and cloth_value (the index drawn), for the merge after the draw.
#pragma once
#include <cstdint>

#include "clothing/cloth_routines.h"
#include "clothing/clothing_core.h"
#include "render/render_types.h"


// The handlers, with the conventions of the routines they replace (methods; the callee
// removes the stack arguments).
void __thiscall cloth_texture(uint32_t figure, uint32_t block, uint32_t v1, uint32_t v2,
                              uint32_t ball);
void __thiscall cloth_paint(uint32_t figure, uint32_t drawport, uint32_t ball, uint32_t block,
                            uint32_t v1, uint32_t v2);
void __thiscall cloth_line(uint32_t figure, uint32_t drawport, uint32_t v, uint32_t pose,
                           uint32_t index, uint32_t position);
void __thiscall cloth_polygon(uint32_t figure, uint32_t drawport, uint32_t v, uint32_t pose,
                              uint32_t index, uint32_t position);
// The circle handler's entry, a method of the drawport taking the draw block and returning
// the circle routine's result. It passes its caller's frame pointer on to
// cloth_circle_body, for the companion's handler when that one is chained.
extern "C" const uint8_t cloth_circle[];
extern "C" int __cdecl cloth_circle_body(uint32_t drawport, uint32_t block, uint32_t frame);

// 1 when a clothing handler may act: the call sites are installed, a captured baby draw is
// running its game routine on the game's thread.
int cloth_scope();

// The two scratch drawports of the figure being drawn (the one whose ball kinds are
// loaded). 0 when no figure is loaded or they cannot be read.
int figure_scratch_ports(uint32_t (&ports)[2]);
// 1 when `drawport` is not 0 and is one of `ports`.
int is_scratch_port(uint32_t drawport, const uint32_t (&ports)[2]);

// The garment kind of a line (2 endpoints) or polygon (4 corners) of the figure, and in
// `box` the box of its endpoints grown by its margin; -1 to leave the primitive alone.
int32_t endpoints(uint32_t figure, uint32_t pose, uint32_t index, uint32_t position,
                  int is_polygon, GameRect *box);

// Opens the capture of a primitive of garment kind `kind` drawing into `drawport` in `box`
// grown by `margin`: its area is copied into prim_before. 1 when opened.
int prim_begin(uint32_t drawport, const GameRect *box, int32_t margin, int32_t kind,
               PrimitiveArea *capture);
// Closes an opened capture after the game's routine: the pixels that differ from
// prim_before are marked, compared where the game keeps them.
void prim_end(uint32_t drawport, const PrimitiveArea *capture, int32_t kind, int opened);
// Copies the capture rectangle of `drawport` (prim_port's drawport) into `destination`,
// packed and top-down: its rows first..last (-1: to the last row), each at its place, the
// whole rectangle checked as its read would be. 1 on success.
int prim_read(uint32_t drawport, const PrimitiveArea *capture, uint8_t *destination,
              int32_t first = 0, int32_t last = -1);
