/*
 * Prepares the clothing state for one draw and, once the draw is over, merges its garment marks
 * into the stage's ownership data. Opening resets the counters of the draw and starts an empty
 * changed area. The merge goes ahead only when marks were made and the stage layout still matches
 * the one saved at opening.
 */
#include "clothing/clothing_scope.h"

#include "clothing/clothing_core.h"
#include "clothing/clothing_state.h"
#include "patching/patch_state.h"
#include "render/port_layout.h"
#include "render/render_state.h"

void open_cloth_scope(const PortLayout &layout) {
    ClothingState &c = clothing_state;
    c.cloth_touched = 0;
    c.cloth_frame = patch_state.clothes_ready ? 1 : 0;
    c.cloth_figure = 0;
    c.cloth_ball_count = 0;
    c.root_block = 0;
    c.root_kind = -1;
    if (patch_state.clothes_ready) {
        // The area starts inverted: an 800 by 600 stage gets rows 600 to -1 and columns [800, 0),
        // which hold nothing.
        c.cloth_first = layout.height;
        c.cloth_port = layout;
        c.cloth_last = -1;
        c.cloth_left = layout.width;
        c.cloth_right = 0;
    }
}

int cloth_marks_hold(const PortLayout &after_layout) {
    const ClothingState &c = clothing_state;
    return c.cloth_active && c.cloth_touched && same(&c.cloth_port, &after_layout);
}

void merge_clothing(const PortLayout &after_layout) {
    ClothingState &c = clothing_state;
    RenderState &s = render_state;
    if (!cloth_marks_hold(after_layout)) return;
    uint32_t excluded = 0, garment = 0;
    s.claimed = uint32_t(wg23_apply_clothing_rows(
        s.owner, s.indices, s.before, s.cloth_mask, s.cloth_value, after_layout.width,
        after_layout.height, s.scope_id, &s.actor_rows, int32_t(s.claimed), c.cloth_first,
        c.cloth_last,
        ColumnSpan{int16_t(c.cloth_left), int16_t(c.cloth_right)}, s.columns,
        &excluded, &garment));
    c.cloth_excluded += excluded;
    c.garment_pixels += garment;
}
