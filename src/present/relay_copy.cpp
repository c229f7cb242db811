// Ownership across offscreen copies: the relay drawport that receives part of the stage,
// backgrounds copied back into the stage, and the re-reading of owned rows after changes
// the module did not attribute.
#include <windows.h>

#include <cstring>

#include "os/os_layer.h"
#include "patching/guarded_read_win32.h"
#include "present/present.h"
#include "present/present_state.h"
#include "present/present_steps.h"
#include "present/relay_core.h"
#include "render/native_actor_capture.h"
#include "render/native_frame_core.h"
#include "render/port_layout.h"
#include "render/render_state.h"
#include "render/win32_native_port_bridge.h"
#include "render/working_surface.h"

namespace {

int read_rects(uint32_t src_rect, uint32_t dst_rect, GameRect *srect, GameRect *drect) {
    ReadableSpan rects{0, 0};   // the two rectangles usually share a page
    return safe_in(src_rect, srect, sizeof *srect, &rects) &&
           safe_in(dst_rect, drect, sizeof *drect, &rects);
}

// Where `rows` bitmap rows ending at row `last` lie in a bound drawport's memory (its
// bitmap is bottom-up); 1 when the block lies within the allocation and fits `limit`.
int row_block(const PortLayout &port, int64_t last, int64_t rows, int64_t limit,
              uint32_t *start, uint32_t *length) {
    const int64_t from = (int64_t(port.height) - 1 - last) * port.stride;
    const int64_t bytes = rows * port.stride;
    if (rows <= 0 || bytes > limit || from < 0 || from + bytes > port.size) return 0;
    *start = uint32_t(from);
    *length = uint32_t(bytes);
    return 1;
}

}  // namespace

int relay_begin(uint32_t src, uint32_t dst, uint32_t src_rect, uint32_t dst_rect,
                RelayCapture *capture) {
    PresentState &p = present_state;
    RenderState &r = render_state;
    ++p.relay_attempts;
    GameRect srect, drect;
    PortLayout stage;
    PortLayout &to = capture->destination;
    if (!read_rects(src_rect, dst_rect, &srect, &drect) || !view(src, &stage, r.before) ||
        !same(&stage, &r.layout) || !wg14_bind_live_indexed_xdrawport(dst, &to) ||
        !wg17_relay_transfer(&srect, &drect, stage.origin_x, stage.origin_y, to.origin_x,
                             to.origin_y, stage.width, stage.height, to.width, to.height,
                             &capture->transfer)) {
        ++p.relay_reject;
        r.relay_port = 0;
        r.relay_claimed = 0;
        return 0;
    }
    refresh_plane(r.indices, r.owner, r.before, uint32_t(stage.width) * uint32_t(stage.height));
    return 1;
}

void relay_finish(uint32_t dst, const RelayCapture *capture) {
    PresentState &p = present_state;
    RenderState &r = render_state;
    PortLayout after;
    int32_t carried = 0;
    if (view(dst, &after, r.after) && same(&after, &capture->destination)) {
        const size_t pixels = size_t(after.width) * size_t(after.height);
        std::memset(r.relay_owner, 0, pixels);
        carried = wg17_relay_claim(r.indices, r.owner, r.layout.width, r.layout.height, r.after,
                                   r.relay_owner, after.width, after.height, &capture->transfer);
        if (carried > 0) {
            std::memcpy(r.relay_indices, r.after, pixels);
            r.relay_layout = after;
        }
    }
    if (carried > 0) {
        ++p.relay_success;
        r.relay_port = dst;
        r.relay_claimed = uint32_t(carried);
    } else {
        ++p.relay_reject;
        r.relay_port = 0;
        r.relay_claimed = 0;
    }
    r.in_present = 0;
}

void background_restore(uint32_t src, uint32_t dst, uint32_t src_rect, uint32_t dst_rect) {
    PresentState &p = present_state;
    RenderState &r = render_state;
    if (r.claimed == 0 || dst != r.stage_port || src == dst || src == r.spare_port ||
        src == r.relay_port || r.scope_baby != 0 || r.photo_in_progress)
        return;
    ++p.background_copies;

    GameRect srect, drect;
    PortLayout from, stage;
    Transfer t;
    ReadableSpan from_pixels{0, 0}, stage_pixels{0, 0};
    if (!read_rects(src_rect, dst_rect, &srect, &drect) ||
        !bind_live_port(src, &from, &from_pixels) ||
        !bind_live_port(dst, &stage, &stage_pixels) || !same(&stage, &r.layout) ||
        from.bits == stage.bits ||
        !wg23_background_transfer(&srect, &drect, from.origin_x, from.origin_y, stage.origin_x,
                                  stage.origin_y, from.width, from.height, stage.width,
                                  stage.height, &t)) {
        ++p.background_rejects;
        return;
    }
    // Only rows that hold owned pixels matter.
    const int32_t first = t.dst_y > r.actor_rows.first ? t.dst_y : r.actor_rows.first;
    const int32_t bottom = t.dst_y + t.height - 1;
    const int32_t last = r.actor_rows.last < bottom ? r.actor_rows.last : bottom;
    if (last < first) return;
    if (!owned_in_rows(r.owner, stage.width, first, last, t.dst_x, t.width)) return;
    // The game's copy may still be queued in GDI.
    if (!os.gdi_flush()) {
        ++p.background_rejects;
        return;
    }
    const int64_t pair = int64_t(from.stride) + stage.stride;
    if (pair - 1 > int64_t(raw_capacity) - 1) {
        ++p.background_rejects;
        return;
    }
    const int32_t chunk = int32_t(raw_capacity / pair);
    const int32_t shift = t.src_y - t.dst_y;
    uint32_t cleared = 0;
    for (int32_t r0 = first; r0 <= last; r0 += chunk) {
        const int32_t r1 = last - r0 + 1 > chunk ? r0 + chunk - 1 : last;
        const int32_t rows = r1 - r0 + 1;
        uint32_t s_at, s_len, d_at, d_len;
        if (!row_block(from, int64_t(r1) + shift, rows, raw_capacity, &s_at, &s_len) ||
            !row_block(stage, r1, rows, raw_capacity, &d_at, &d_len) ||
            !safe_in(from.bits + s_at, r.raw, s_len, &from_pixels) ||
            !safe_in(stage.bits + d_at, r.raw + s_len, d_len, &stage_pixels)) {
            ++p.background_rejects;
            continue;
        }
        for (int32_t row = r0; row <= r1; ++row) {
            const uint8_t *source = r.raw + size_t(r1 - row) * size_t(from.stride) + t.src_x;
            const uint8_t *live = r.raw + s_len + size_t(r1 - row) * size_t(stage.stride) + t.dst_x;
            const size_t at = size_t(row) * size_t(stage.width) + size_t(t.dst_x);
            const int32_t n = wg23_background_clear_row(r.owner + at, r.indices + at, source, live,
                                                        t.width);
            if (n < 0) {
                ++p.background_rejects;
            } else {
                ++p.background_verified_rows;
                cleared += uint32_t(n);
            }
        }
    }
    p.background_cleared += cleared;
    if (cleared >= r.claimed) {
        r.claimed = 0;
        r.actor_rows = RowRange{0, -1};
    } else {
        r.claimed -= cleared;
    }
}

namespace {

// Re-verification of the owned rows against the stage's pixels where the game keeps them.
struct InPlaceReconcile {
    RenderState *state;
    const uint8_t *live;   // the stage bitmap's row actor_rows.last
    int32_t width, pitch;
    int32_t kept;
};

int reconcile_in_place(void *context) {
    InPlaceReconcile &c = *static_cast<InPlaceReconcile *>(context);
    RenderState &r = *c.state;
    c.kept = reconcile_rows_spanned(r.owner, r.indices, c.live, c.width, c.pitch,
                                    &r.actor_rows, r.columns);
    return 1;
}

}  // namespace

void reconcile_unrelated(uint32_t drawport) {
    PresentState &p = present_state;
    RenderState &r = render_state;
    if (drawport != r.stage_port || r.claimed == 0) return;
    PortLayout bound;
    const RowRange rows = r.actor_rows;
    uint32_t at = 0, length = 0;
    ReadableSpan pixels{0, 0};
    if (!bind_live_port(drawport, &bound, &pixels) || !same(&bound, &r.layout) ||
        rows.first < 0 || rows.first > rows.last || rows.last >= bound.height ||
        !row_block(bound, rows.last, int64_t(rows.last) - rows.first + 1, raw_capacity, &at,
                   &length)) {
        reset();
        return;
    }
    // The rows are read in place under the fault guard; a fault midway leaves some owners
    // dropped, and the surface is forgotten as for any failed read.
    InPlaceReconcile c{&r, reinterpret_cast<const uint8_t *>(uintptr_t(bound.bits + at)),
                       bound.width, bound.stride, 0};
    if (!safe_call(bound.bits + at, length, &pixels, reconcile_in_place, &c)) {
        reset();
        return;
    }
    p.fast_rows += uint32_t(rows.last - rows.first + 1);
    r.claimed = uint32_t(c.kept);
}
