// The render arena: one committed allocation carved into the render planes.
#pragma once

// Allocates the arena (zero-filled) and sets every plane pointer to its place in it.
// 1, or 0 with every pointer left null.
int alloc_buffers();

// Releases the arena if there is one, then clears `arena` and every plane pointer.
void free_buffers();
