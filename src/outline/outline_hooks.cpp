/*
 * Runs each of the game's outline composites unchanged, then compares its source pixels with the
 * stage to mark what it drew. The path is open_outline_scope before the draw, the two composite
 * handlers during it, then filter_outline after the capture, which hands the marks to the owner
 * correction. outline_state carries the rectangle, the marks and two flags between them:
 * outline_ready lets the correction run, and outline_invalid blocks it until the next scope opens.
 * The pixel copies go through the render state's prim_before and prim_after buffers.
 */
#include "outline/outline_hooks.h"

#include <windows.h>

#include <cstring>

#include "clothing/clothing_hooks.h"
#include "clothing/clothing_scope.h"
#include "entry/entry_state.h"
#include "os/os_layer.h"
#include "outline/outline_core.h"
#include "outline/outline_state.h"
#include "patching/guarded_read_win32.h"
#include "patching/page_checks.h"
#include "patching/patch_state.h"
#include "present/relay_core.h"
#include "render/port_layout.h"
#include "render/render_state.h"
#include "render/win32_native_port_bridge.h"

namespace {

using PlainComposite = void(__thiscall *)(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                                          uint32_t, uint32_t);
using MaskedComposite = void(__thiscall *)(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                                           uint32_t, uint32_t, uint32_t, uint32_t);

template <typename Routine> Routine routine(uint32_t address) {
    return reinterpret_cast<Routine>(uintptr_t(address));
}

// Each plane holds 512 * 512 = 262144 bytes, so the block is 524288 bytes.
constexpr uint32_t mark_planes_size = 2 * outline_mark_capacity;   // marks, then values

// Both pointers are set together, so testing one is enough. A failed allocation leaves them null:
// the composite is rejected, and a later draw tries again.
int mark_planes_ready() {
    OutlineState &o = outline_state;
    if (o.outline_mask != nullptr) return 1;
    void *block =
        os.virtual_alloc(nullptr, mark_planes_size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (block == nullptr) return 0;
    o.outline_mask = static_cast<uint8_t *>(block);
    o.outline_values = o.outline_mask + outline_mark_capacity;
    return 1;
}

// Source positions are left out on purpose: marks are indexed by destination pixel, and a mask or
// a later composite may come from elsewhere in its own drawport.
bool same_place(const Transfer &a, const Transfer &b) {
    return a.dst_x == b.dst_x && a.dst_y == b.dst_y && a.width == b.width && a.height == b.height;
}

// The composite clipped against its two drawports: the drawport `from` bound into `bound`,
// its rectangle at `from_rect` onto the destination's `to_rect`.
int clip(uint32_t from, uint32_t from_rect, const GameRect &to_rect, const PortLayout &to,
         PortLayout *bound, Transfer *out) {
    // The order matters: the rectangle is copied out of game memory first, and the transfer needs
    // the origin and size that binding writes into `bound`.
    GameRect rect;
    return safe(from_rect, &rect, sizeof rect) && wg14_bind_live_indexed_xdrawport(from, bound) &&
           wg23_background_transfer(&rect, &to_rect, bound->origin_x, bound->origin_y,
                                    to.origin_x, to.origin_y, bound->width, bound->height,
                                    to.width, to.height, out);
}

// The checks and the marks of one composite; 0 at the first check that fails.
int record(uint32_t source, uint32_t destination, uint32_t mask, uint32_t source_rect,
           uint32_t destination_rect, uint32_t mask_rect, uint32_t key) {
    OutlineState &o = outline_state;
    RenderState &s = render_state;
    uint32_t scratch[2] = {0, 0};
    if (key != outline_key || !figure_scratch_ports(scratch) ||
        !is_scratch_port(source, scratch) || (mask != 0 && !is_scratch_port(mask, scratch)))
        return 0;
    GameRect to_rect;
    PortLayout from, to;
    Transfer t;
    // `to` must be bound before clip uses it. It must also equal the layout snapshotted at the
    // start of the draw, because the marks are later applied to that stage. The side limits keep
    // width * height within one mark plane.
    if (!safe(destination_rect, &to_rect, sizeof to_rect) ||
        !wg14_bind_live_indexed_xdrawport(destination, &to) || !same(&to, &o.outline_actor) ||
        !clip(source, source_rect, to_rect, to, &from, &t) || t.width > outline_side_limit ||
        t.height > outline_side_limit)
        return 0;
    // Marks are packed by the rectangle's width, so composites can share the planes only if their
    // rectangles agree. At width 40, pixel (3, 2) is mark 83; in a shifted or resized rectangle,
    // mark 83 would be another pixel.
    if (o.outline_ready && !same_place(t, o.outline_rect)) return 0;
    PortLayout mask_port;
    Transfer masked{};
    // The mask is clipped against its own drawport and may lose different edges. Requiring the
    // same place lets the mask pass reuse the width, height and count of `t`.
    if (mask != 0 && (!clip(mask, mask_rect, to_rect, to, &mask_port, &masked) ||
                      !same_place(masked, t)))
        return 0;
    // The composite has already run, so prim_after receives the stage with its result, while
    // prim_before receives the source pixels, not an earlier stage.
    if (!mark_planes_ready() ||
        !outline_read(from, t.src_x, t.src_y, t.width, t.height, s.prim_before) ||
        !outline_read(to, t.dst_x, t.dst_y, t.width, t.height, s.prim_after))
        return 0;
    const int32_t count = t.width * t.height;
    // Only the first composite of a draw clears the marks; later ones add to them. The values need
    // no clearing, since an index counts only where its mark is 2.
    if (!o.outline_ready) {
        std::memset(o.outline_mask, 0, size_t(count));
        o.outline_rect = t;
    }
    wg24_outline_record(o.outline_mask, o.outline_values, s.prim_before, s.prim_after, count, 0);
    if (mask != 0) {
        // The mask's pixels replace the source's in prim_before, which the first pass has finished
        // with. If this read fails, the first pass's marks stay behind, but the caller then
        // invalidates the whole draw.
        if (!outline_read(mask_port, masked.src_x, masked.src_y, t.width, t.height, s.prim_before))
            return 0;
        wg24_outline_record(o.outline_mask, o.outline_values, s.prim_before, s.prim_after, count, 1);
    }
    return 1;
}

}  // namespace

// The game's composite must come first, because recording compares the source with the destination
// as the composite left it.
void __thiscall outline_copy(uint32_t source, uint32_t destination, uint32_t source_rect,
                             uint32_t destination_rect, uint32_t key, uint32_t v1, uint32_t v2) {
    routine<PlainComposite>(outline_routine::plain)(source, destination, source_rect,
                                                    destination_rect, key, v1, v2);
    outline_record(source, destination, 0, source_rect, destination_rect, 0, key);
}

void __thiscall outline_masked(uint32_t source, uint32_t destination, uint32_t mask,
                               uint32_t source_rect, uint32_t destination_rect,
                               uint32_t mask_rect, uint32_t key, uint32_t v1, uint32_t v2) {
    routine<MaskedComposite>(outline_routine::masked)(source, destination, mask, source_rect,
                                                      destination_rect, mask_rect, key, v1, v2);
    outline_record(source, destination, mask, source_rect, destination_rect, mask_rect, key);
}

void outline_record(uint32_t source, uint32_t destination, uint32_t mask, uint32_t source_rect,
                    uint32_t destination_rect, uint32_t mask_rect, uint32_t key) {
    OutlineState &o = outline_state;
    const RenderState &s = render_state;
    // Composites outside a captured baby draw, on another thread or into another drawport are
    // ignored without being counted. So are those after a failure, so outline_calls equals
    // verified plus rejects.
    if (!patch_state.active || s.scope_baby == 0 || !s.nested_busy ||
        GetCurrentThreadId() != entry_state.thread_id || destination != s.draw_port ||
        o.outline_invalid)
        return;
    const PageCheckScope page_checks;
    ++o.outline_calls;
    if (record(source, destination, mask, source_rect, destination_rect, mask_rect, key)) {
        ++o.outline_verified;
        o.outline_ready = 1;
        return;
    }
    // One failure also discards the composites already recorded in this draw, since a partial set
    // of marks could misjudge pixels.
    ++o.outline_rejects;
    o.outline_ready = 0;
    o.outline_invalid = 1;
}

int outline_read(const PortLayout &layout, int32_t x, int32_t y, int32_t width, int32_t height,
                 uint8_t *destination) {
    // The sums are made in 64 bits so that a large x or y cannot wrap past the test. In a layout
    // 640 wide, x 600 with width 41 gives 641 and is refused.
    if (x < 0 || y < 0 || width < 1 || width > outline_side_limit || height < 1 ||
        height > outline_side_limit || int64_t(x) + width > layout.width ||
        int64_t(y) + height > layout.height)
        return 0;
    uint32_t offset = 0, bytes = 0;
    // The block is asked for by its bottom row: y 10 with height 5 names row 14. Moving the start
    // right by x shortens the byte count by x, so the read still ends where the block does.
    if (!port_row_block(layout, int64_t(y) + height - 1, height, raw_capacity, &offset, &bytes))
        return 0;
    // The rows from the rectangle's lowest one in memory; each read from column x.
    return safe_pack(layout.bits + offset + uint32_t(x), bytes - uint32_t(x), destination,
                     uint32_t(width), uint32_t(height), uint32_t(layout.stride), nullptr);
}

void open_outline_scope(const PortLayout &before_layout) {
    // The old rectangle and marks can stay, because the first composite recorded with
    // outline_ready at 0 replaces them.
    outline_state.outline_invalid = 0;
    outline_state.outline_ready = 0;
    outline_state.outline_actor = before_layout;
}

void filter_outline(const PortLayout &after_layout) {
    OutlineState &o = outline_state;
    RenderState &s = render_state;
    if (!o.outline_ready || o.outline_invalid || !same(&o.outline_actor, &after_layout))
        return;
    // Clothing marks are used only if they hold for this same stage; otherwise null tells the
    // filter there are none.
    const uint8_t *mask = cloth_marks_hold(after_layout) ? s.cloth_mask : nullptr;
    // The filter leaves both counts unwritten when it refuses the rectangle, so they start at 0
    // and the totals then stay unchanged.
    uint32_t removed = 0, restored = 0;
    s.claimed = uint32_t(wg24_outline_filter(
        s.owner, s.indices, s.before, mask, s.cloth_value, after_layout.width, after_layout.height,
        &o.outline_rect, o.outline_mask, o.outline_values, s.scope_id, int32_t(s.claimed),
        &s.actor_rows, s.columns, &removed, &restored));
    o.outline_removed += removed;
    o.outline_restored += restored;
}
