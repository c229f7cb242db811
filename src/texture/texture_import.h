// Indexed texture import: the game converts a loaded texture's pixels to indices of its
// screen palette; when the texture's colour table is exactly one of the custom palettes, the
// picture's own indices 10..245 are written back over the converted pixels, so that the
// texture keeps the index layout its palette colours.
#pragma once
#include <cstdint>

#include "texture/texture_sites.h"

// Checks the texture path's bytes and the conversion routine's digest, then rewrites the
// conversion call to reach texture_convert and reads it back. 1 when the call is in place;
// 0 with the game's code as it was.
int texture_install();

// The replacement for the call of the game's conversion (cdecl, two arguments): runs the
// game's conversion, then, for a texture loaded through the texture load call, writes back
// the picture's own indices when its colour table is one of the custom palettes.
extern "C" void __cdecl texture_convert(uint32_t destination, uint32_t memory_object);

// The work of texture_convert after the game's conversion; `caller_frame` is the frame
// pointer of the routine that made the conversion call.
extern "C" void __cdecl texture_restore(uint32_t destination, uint32_t memory_object,
                                        uint32_t caller_frame);
