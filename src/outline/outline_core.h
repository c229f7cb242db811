// Kernels of the outline ownership correction: which pixels an outline composite really
// drew, and the correction of the owner ids inside its rectangle after the baby's capture.
// Platform-free; planes are packed and top-down.
#pragma once
#include <cstdint>

#include "render/render_types.h"

constexpr int32_t outline_side_limit = 512;   // widest and tallest recorded composite
constexpr uint32_t outline_mark_capacity = uint32_t(outline_side_limit * outline_side_limit);

// Composite marks, one per pixel of the recorded rectangle.
constexpr uint8_t outline_unmarked = 0;
constexpr uint8_t outline_transparent = 1;   // the source is the key index: not drawn
constexpr uint8_t outline_drawn = 2;         // the stage shows the source index
constexpr uint8_t outline_other = 3;         // the source is opaque, the stage shows another

// Classifies `count` pixels of one composite from its source bytes and the destination
// bytes after it: a transparent source marks an unmarked pixel 1; a source equal to the
// destination marks 2 and keeps the index in `values`; any other pixel becomes 3, except
// that the second pass (the mask of a masked composite) leaves a 2 as it is.
void wg24_outline_record(uint8_t *marks, uint8_t *values, const uint8_t *source,
                         const uint8_t *destination, int32_t count, int second_pass);

// Corrects the owners of the recorded rectangle `rect` (dst_x, dst_y, width, height; marks
// and values packed `width` a row) of a width x height stage after a baby's capture, with
// `indices` the stage after the draw and `before` the stage before it. A pixel the
// composites did not draw loses an owner when something else changed it, or when it holds
// the baby's own id or a chair colour code; a pixel they drew with the index it shows takes
// the garment's owner where a clothing mark (cloth_mask, or null for none) drew that index,
// and the baby's id where it was unowned and unchanged. Owners lost count in *removed and
// lower the claimed count (not below 0), owners given count in *restored, raise it, widen
// `rows` and, when `spans` (one per row) is given, the row's span. An empty claimed count
// leaves `rows` {0, -1}. Returns the new claimed count; a rectangle that is empty or does
// not fit the stage changes nothing and leaves both counts unwritten.
int32_t wg24_outline_filter(uint8_t *owner, const uint8_t *indices, const uint8_t *before,
                            const uint8_t *cloth_mask, const uint8_t *cloth_value, int32_t width,
                            int32_t height, const Transfer *rect, const uint8_t *marks,
                            const uint8_t *values, uint8_t scope_id, int32_t claimed,
                            RowRange *rows, ColumnSpan *spans, uint32_t *removed,
                            uint32_t *restored);

