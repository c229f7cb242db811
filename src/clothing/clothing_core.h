// Kernels of the clothing capture: where a primitive's box lies in its drawport and on the
// stage, which pixels it changed, and the merge of the clothing marks into the owner plane
// after a baby draw. Platform-free; planes are packed and top-down.
#pragma once
#include <cstdint>

#include "render/render_types.h"

constexpr int32_t primitive_limit = 512;   // widest and tallest primitive capture

// A primitive's capture rectangle: column, row, width and height in its drawport's bitmap
// (rows counted from the top), and the stage pixel its top-left corner corresponds to.
struct PrimitiveArea {
    int32_t column;
    int32_t row;
    int32_t width;
    int32_t height;
    int32_t stage_x;
    int32_t stage_y;
};

// Maps `box` (drawport coordinates, right and bottom exclusive) grown by `margin` into the
// primitive's drawport `prim` and the stage `stage`, clipped to both; drawport coordinate c
// lies at bitmap column c + origin_x of each. 0 for a negative margin, a size or limit that
// is not positive, an empty box, an empty clip or a clip wider or taller than `limit`.
int wg18_map_primitive(const GameRect *box, int32_t margin, const PortLayout *prim,
                       const PortLayout *stage, int32_t limit, PrimitiveArea *out);

// For each pixel of a width x height rectangle whose `after` byte differs from its `before`
// byte: the stage pixel (stage_y + i) * stage_width + stage_x + j gets cloth_mask = `kind`
// (0 where the new index is the key index) and cloth_value = the new index. The caller
// makes sure the rectangle lies inside the planes. Returns the number of changed pixels.
int32_t wg18_mark_delta(const uint8_t *before, const uint8_t *after, int32_t width,
                        int32_t height, uint8_t *cloth_mask, uint8_t *cloth_value,
                        int32_t stage_width, int32_t stage_x, int32_t stage_y, uint8_t kind);

// The clothing merge after a baby draw whose capture left the stage after the draw in
// `indices` and the stage before it in `before`. Over the rows of `rows` widened to
// cloth_first..cloth_last: a pixel with a mark m whose index is not the key index and is
// still the marked value gets, when the draw changed it, owner 0 (m = 1, a stock garment)
// or owner m - 1 (a custom garment); when the draw did not change it, a stock-garment pixel
// that holds `scope_id` (not 0) loses it. `rows` becomes the rows of that span holding an
// owned pixel; with `spans` (one per row, or null) each span row's span is widened to hold
// the owners given here and only the span is counted, so the owned pixels of each row must
// lie inside its span on entry. Returns the owned pixels of the span rows, and counts in
// *excluded the owners taken back and in *garment the pixels given a garment palette.
int32_t wg23_apply_clothing_rows(uint8_t *owner, const uint8_t *indices, const uint8_t *before,
                                 const uint8_t *cloth_mask, const uint8_t *cloth_value,
                                 int32_t width, int32_t height, uint8_t scope_id, RowRange *rows,
                                 int32_t cloth_first, int32_t cloth_last, ColumnSpan *spans,
                                 uint32_t *excluded, uint32_t *garment);
