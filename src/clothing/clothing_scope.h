// The per-draw scope in which the clothing hooks record a baby's primitives, and the merge
// of what they recorded into the stage surface's owners after the baby's capture.
#pragma once
#include "render/render_types.h"

// Opens the clothing scope for a draw into the drawport of `layout`.
void open_cloth_scope(const PortLayout &layout);

// 1 when a garment primitive left marks in the clothing planes (cloth_mask, cloth_value) in
// this draw, for a stage whose layout after the draw is `after_layout`: the clothing merge
// and the passes after it read them only then.
int cloth_marks_hold(const PortLayout &after_layout);

// After the capture of a baby draw whose stage after the draw has `after_layout`: when a
// garment primitive left marks in this draw, custom-garment pixels take their garment's
// palette and stock-garment pixels lose the baby's (wg23_apply_clothing_rows), and the
// surface's claimed count, row range and column spans are brought up to date.
void merge_clothing(const PortLayout &after_layout);
