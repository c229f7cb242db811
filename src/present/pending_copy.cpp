// Screen copies made while a draw is in progress: queued with a digest of the rows they
// covered (read in place), presented again with custom colours once the draw has been
// attributed.
#include <windows.h>

#include "patching/guarded_read_win32.h"
#include "present/present.h"
#include "present/present_state.h"
#include "present/present_steps.h"
#include "present/relay_core.h"
#include "render/port_layout.h"
#include "render/render_state.h"
#include "render/visible_core.h"
#include "render/win32_native_port_bridge.h"

void clear_pending() {
    present_state.pending.src_port = 0;
    present_state.pending.dst_port = 0;
}

namespace {

// The digest of the copied rows, read where the game keeps them.
struct RowsDigest {
    const uint8_t *block;   // the rectangle's bottom row, first in memory
    int32_t pitch;
    const Transfer *transfer;
    uint32_t digest;
};

int digest_kernel(void *context) {
    RowsDigest &c = *static_cast<RowsDigest *>(context);
    c.digest = rows_digest(c.block, c.pitch, c.transfer->height, c.transfer->src_x,
                           c.transfer->width);
    return 1;
}

}  // namespace

int pending_digest(uint32_t src, const GameRect *src_rect, const GameRect *dst_rect,
                   PortLayout *layout, uint32_t *digest) {
    ReadableSpan pixels{0, 0};
    if (!bind_live_port(src, layout, &pixels)) return 0;
    Transfer t;
    if (!wg17_clip_transfer(src_rect, dst_rect, layout->origin_x, layout->origin_y,
                            layout->width, layout->height, &t))
        return 0;
    // The rows sy .. sy + h - 1 lie bottom-up: the block starts at the rectangle's last row.
    uint32_t start = 0, length = 0;
    if (!port_row_block(*layout, int64_t(t.src_y) + t.height - 1, t.height, raw_capacity,
                        &start, &length))
        return 0;
    const uint32_t at = layout->bits + start;
    RowsDigest c{reinterpret_cast<const uint8_t *>(uintptr_t(at)), layout->stride, &t, 0};
    present_state.digest_bytes += transfer_bytes(t, 1);
    if (!safe_call(at, length, &pixels, digest_kernel, &c)) return 0;
    *digest = c.digest;
    return 1;
}

void queue_screen_copy(uint32_t src, uint32_t dst, uint32_t src_rect, uint32_t dst_rect) {
    PresentState &p = present_state;
    ++p.nested_screen;
    if (p.pending.src_port != 0) ++p.deferred_drop;
    clear_pending();
    if (src != render_state.draw_port) return;
    if (!safe(src_rect, &p.pending.src_rect, sizeof(GameRect)) ||
        !safe(dst_rect, &p.pending.dst_rect, sizeof(GameRect)))
        return;
    if (!pending_digest(src, &p.pending.src_rect, &p.pending.dst_rect, &p.pending.src_layout,
                        &p.pending.digest))
        return;
    ++p.queued_screen;
    p.pending.src_port = src;
    p.pending.dst_port = dst;
}

void drop_overwritten(uint32_t dst) {
    PresentState &p = present_state;
    if (p.pending.src_port == 0 || p.pending.src_port != dst) return;
    clear_pending();
    ++p.deferred_drop;
}

void finish_pending() {
    PresentState &p = present_state;
    RenderState &r = render_state;
    const PendingCopy copy = p.pending;
    clear_pending();
    r.draw_port = 0;
    if (copy.src_port == 0) return;
    if (copy.src_port != r.stage_port || r.claimed == 0) {
        ++p.deferred_drop;
        return;
    }
    PortLayout fresh;
    uint32_t digest = 0;
    if (!pending_digest(copy.src_port, &copy.src_rect, &copy.dst_rect, &fresh, &digest) ||
        !same(&fresh, &copy.src_layout) || digest != copy.digest) {
        ++p.deferred_drop;
        return;
    }
    ++p.deferred_attempt;
    r.in_present = 1;
    if (native_present(copy.src_port, copy.dst_port, uint32_t(uintptr_t(&copy.src_rect)),
                       uint32_t(uintptr_t(&copy.dst_rect))))
        ++p.deferred_success;
    r.in_present = 0;
}
