// The 24-bit photo: composed right after the game made its 8-bit DIB inside a camera call,
// and handed to the game in place of that DIB when the camera routine returns it. Game
// thread only.
#pragma once
#include <cstdint>

#include "render/render_types.h"

// Composes the 24-bit photo of the 8-bit DIB in the global memory block `handle`, whose
// crop rectangle (the module's copy of what the game passed to its DIB routine) is `crop`,
// from the current surface's planes and the palette table. Leaves photo_handle at 0 when
// anything is refused; a composition made earlier in the same camera call is released first.
void photo_prepare(uint32_t handle, const GameRect *crop);

// The handle to give the game for `handle`: a new global memory block with the 24-bit
// photo, after the game's block (unchanged since the composition) has been freed; otherwise
// `handle` itself.
uint32_t photo_publish(uint32_t handle);

// Releases the photo buffers and sets the five photo buffer fields to 0.
void photo_clear();
