// The per-draw scope in which the clothing hooks record a baby's primitives.
#pragma once
#include "render/render_types.h"

// Opens the clothing scope for a draw into the drawport of `layout`.
void open_cloth_scope(const PortLayout &layout);
