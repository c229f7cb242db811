/*
 * Brackets one baby draw for the chair tracking: the opening resets the bounds before the draw,
 * tracked copies widen them and mark the planes during it, and the passes turn those marks into
 * owner changes on the surface. The passes must run before the closing, which drops the flag they
 * test.
 */
#include "chair/chair_passes.h"

#include "chair/chair_core.h"
#include "chair/chair_state.h"
#include "clothing/clothing_scope.h"
#include "palettes/palette_table.h"
#include "render/port_layout.h"
#include "render/render_state.h"

void open_chair_scope(const PortLayout &before_layout) {
    ChairState &c = chair_state;
    c.chair_mask_ready = 0;
    c.chair_actor = before_layout;
    // The bounds start out empty so that minimum and maximum can grow them: with height 480, a
    // first mark in row 200 gives 200 to 200.
    c.chair_first = before_layout.height;
    c.chair_last = -1;
    c.chair_left = before_layout.width;
    c.chair_right = 0;
    c.chair_tracking = 1;
}

void run_chair_passes(const PortLayout &after_layout) {
    ChairState &c = chair_state;
    RenderState &s = render_state;
    // The marks are laid out by the earlier layout's width and would fall on other pixels under a
    // different one.
    if (!c.chair_mask_ready || !same(&c.chair_actor, &after_layout)) return;
    const bool clothing = cloth_marks_hold(after_layout);
    const ChairPlanes planes{s.owner, s.indices, c.chair_mask, c.chair_value,
                             clothing ? s.cloth_mask : nullptr,
                             clothing ? s.cloth_value : nullptr, after_layout.width,
                             after_layout.height};
    ChairPassCounts counts{};
    s.claimed = uint32_t(wg27_chair_passes(&planes, &c.chair_colors, &palette_state.stock,
                                           s.scope_id, RowRange{c.chair_first, c.chair_last},
                                           ColumnSpan{int16_t(c.chair_left), int16_t(c.chair_right)},
                                           int32_t(s.claimed), &s.actor_rows, s.columns, &counts));
    c.chair_final_cleared += counts.final_cleared;
    c.chair_garment_restored += counts.garment_restored;
    c.stock_tray_count += counts.stock_tray;
    c.chair_outline_restored += counts.outline_restored;
}

void close_chair_scope() {
    chair_state.chair_tracking = 0;
    chair_state.chair_mask_ready = 0;
}
