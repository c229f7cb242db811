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
// (0 where the new index is the key index) and cloth_value = the new index. A body
// primitive (kind 0) only takes marks back: a pixel without a mark is left as it is (its
// value means nothing without one). The caller makes sure the rectangle lies inside the
// planes. Returns the number of pixels marked or taken back.
int32_t wg18_mark_delta(const uint8_t *before, const uint8_t *after, int32_t width,
                        int32_t height, uint8_t *cloth_mask, uint8_t *cloth_value,
                        int32_t stage_width, int32_t stage_x, int32_t stage_y, uint8_t kind);

// wg18_mark_delta with the rows of `after` lying `after_step` bytes apart: row i at
// after + i * after_step. A negative step reads a bottom-up bitmap in place, from the
// address of the rectangle's top row.
int32_t mark_delta_stepped(const uint8_t *before, const uint8_t *after, int32_t after_step,
                           int32_t width, int32_t height, uint8_t *cloth_mask,
                           uint8_t *cloth_value, int32_t stage_width, int32_t stage_x,
                           int32_t stage_y, uint8_t kind);

// 1 when some cloth_mask byte (stage_width per row) of the area's stage rectangle is not 0.
int wg18_marks_in(const uint8_t *cloth_mask, int32_t stage_width, const PrimitiveArea *area);

// As wg18_marks_in; when it gives 1, *first and *last are the first and last rows of the
// area (counted from its top, 0 on) that hold a mark.
int wg18_marked_rows(const uint8_t *cloth_mask, int32_t stage_width, const PrimitiveArea *area,
                     int32_t *first, int32_t *last);

// The clothing merge after a baby draw whose capture left the stage after the draw in
// `indices` and the stage before it in `before`, `claimed` owned pixels in `owner` and
// their exact row range in `rows`, and whose garment primitives left their marks on rows
// cloth_first..cloth_last, in the columns of `marked` (marks elsewhere are not looked at:
// the draw's primitives leave none there). There a pixel with a mark m whose index is not
// the key index and is still the marked value gets, when the draw changed it, owner 0
// (m = 1, a stock garment) or owner m - 1 (a custom garment); when the draw did not change
// it, a stock-garment pixel that holds `scope_id` (not 0) loses it. `rows` becomes the
// exact range of the rows holding an owned pixel and the result is their number, as a count
// over the range widened to the clothing rows would give; only the clothing rows are
// visited, and rows next to them as far as the range's new ends need. With `spans` (one
// per row, or null) owned pixels are looked for only inside each row's span, which must hold
// them on entry, and each span is widened to hold the owners given here. *excluded counts
// the owners taken back and *garment the pixels given a garment palette.
int32_t wg23_apply_clothing_rows(uint8_t *owner, const uint8_t *indices, const uint8_t *before,
                                 const uint8_t *cloth_mask, const uint8_t *cloth_value,
                                 int32_t width, int32_t height, uint8_t scope_id, RowRange *rows,
                                 int32_t claimed, int32_t cloth_first, int32_t cloth_last,
                                 ColumnSpan marked, ColumnSpan *spans, uint32_t *excluded,
                                 uint32_t *garment);
