// The high chair's part of a captured baby draw, run by the baby draw hook.
#pragma once
#include "render/render_types.h"

// Opens the chair scope of a baby draw into the drawport of `before_layout`, as
// snapshotted before the draw.
void open_chair_scope(const PortLayout &before_layout);

// After the capture, the clothing merge and the outline filter of a baby draw whose stage
// after the draw has `after_layout`: when tracked copies marked the chair planes in this
// draw, the two chair passes over the rows they marked adjust the surface's owners, its
// claimed count, row range and column spans.
void run_chair_passes(const PortLayout &after_layout);

// Closes the chair scope at the end of every baby draw, captured or not.
void close_chair_scope();
