// Ownership across offscreen copies: the relay drawport that receives part of the stage,
// backgrounds copied back into the stage, and the re-reading of owned rows after changes
// the module did not attribute.
#include <windows.h>

#include <algorithm>
#include <cstring>

#include "chair/chair_core.h"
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

// The copied rows of the stage brought up to date in the planes from where the game keeps
// them, before the game's copy reads them.
struct RelaySource {
    RenderState *state;
    const uint8_t *rows;   // the stage bitmap's bottom row of the transfer
    int32_t pitch;
    const Transfer *transfer;
};

int relay_source_kernel(void *context) {
    const RelaySource &c = *static_cast<const RelaySource *>(context);
    RenderState &r = *c.state;
    refresh_transfer(r.indices, r.owner, r.layout.width, c.rows, c.pitch, c.transfer);
    return 1;
}

// The destination's copied rows checked against the recorded source and carried into the
// relay planes, read where the game keeps them.
struct RelayClaim {
    RenderState *state;
    const uint8_t *top;    // the destination bitmap's top row
    int32_t step;
    const PortLayout *destination;
    const Transfer *transfer;
    int32_t carried;
};

int relay_claim_kernel(void *context) {
    RelayClaim &c = *static_cast<RelayClaim *>(context);
    RenderState &r = *c.state;
    c.carried = relay_claim_rows(r.indices, r.owner, r.layout.width, r.layout.height, c.top,
                                 c.step, r.relay_indices, r.relay_owner, c.destination->width,
                                 c.destination->height, c.transfer);
    return 1;
}

// Zeroes the relay owners that a claim may have left: those of the last one's extent.
void clear_relay_extent(RenderState &r) {
    const Transfer &e = r.relay_extent;
    for (int32_t y = 0; y < e.height; ++y)
        std::memset(r.relay_owner + (size_t(e.dst_y) + y) * size_t(r.relay_layout.width) +
                        size_t(e.dst_x),
                    0, size_t(e.width));
    r.relay_extent = Transfer{};
}

// A copy from one drawport to another, after the game ran it: both drawports bound live,
// the copy clipped against both.
struct PortCopy {
    PortLayout from, to;
    Transfer t;
    ReadableSpan from_pixels{0, 0}, to_pixels{0, 0};
};

// 1 when the copy's rectangles read, both drawports bind, the two hold different pixels and
// the copy clips to a transfer.
int bind_copy(uint32_t src, uint32_t dst, uint32_t src_rect, uint32_t dst_rect, PortCopy *c) {
    GameRect srect, drect;
    return read_rects(src_rect, dst_rect, &srect, &drect) &&
           bind_live_port(src, &c->from, &c->from_pixels) &&
           bind_live_port(dst, &c->to, &c->to_pixels) && c->from.bits != c->to.bits &&
           wg23_background_transfer(&srect, &drect, c->from.origin_x, c->from.origin_y,
                                    c->to.origin_x, c->to.origin_y, c->from.width,
                                    c->from.height, c->to.width, c->to.height, &c->t);
}

// 1 when the copy binds and goes into the stage surface.
int bind_stage_copy(uint32_t src, uint32_t dst, uint32_t src_rect, uint32_t dst_rect,
                    PortCopy *c) {
    return bind_copy(src, dst, src_rect, dst_rect, c) && same(&c->to, &render_state.layout);
}

// Destination rows first..last of the copy where the game keeps them, and their source rows:
// the two blocks a guarded call reads (bottom-up: each starts at the memory row of its last
// row), and the rows holding destination row `first`, one row to the next down `pitch`
// apart.
struct CopyBlocks {
    uint32_t s_at, s_len, d_at, d_len;
    const uint8_t *source, *live;
    int32_t source_pitch, live_pitch;
};

int locate_copy_rows(const PortCopy &c, int32_t first, int32_t last, CopyBlocks *b) {
    const int32_t shift = c.t.src_y - c.t.dst_y;
    const int32_t rows = last - first + 1;
    if (!port_row_block(c.from, int64_t(last) + shift, rows, max_port_allocation, &b->s_at,
                        &b->s_len) ||
        !port_row_block(c.to, last, rows, max_port_allocation, &b->d_at, &b->d_len))
        return 0;
    b->source = reinterpret_cast<const uint8_t *>(uintptr_t(
        c.from.bits + b->s_at + b->s_len - uint32_t(c.from.stride) + uint32_t(c.t.src_x)));
    b->live = reinterpret_cast<const uint8_t *>(uintptr_t(
        c.to.bits + b->d_at + b->d_len - uint32_t(c.to.stride) + uint32_t(c.t.dst_x)));
    b->source_pitch = -c.from.stride;
    b->live_pitch = -c.to.stride;
    return 1;
}

// Runs `kernel` over the located rows under the fault guard.
template <typename Rows> int run_copy_rows(PortCopy &c, const CopyBlocks &b, Rows *rows,
                                           int (*kernel)(void *)) {
    return safe_call_pair(c.from.bits + b.s_at, b.s_len, &c.from_pixels, c.to.bits + b.d_at,
                          b.d_len, &c.to_pixels, kernel, rows);
}

SavedCopy *saved_copy_of(uint32_t port) {
    if (port == 0) return nullptr;
    for (SavedCopy &c : present_state.saved_copies)
        if (c.port == port) return &c;
    return nullptr;
}

// The record of `port`, or a free slot, or the oldest one; its planes made on first need.
SavedCopy *saved_copy_slot(uint32_t port) {
    PresentState &p = present_state;
    if (p.saved_copy_block == nullptr) {
        p.saved_copy_block = static_cast<uint8_t *>(os.virtual_alloc(
            nullptr, 2 * saved_copy_slots * saved_copy_pixels, MEM_RESERVE | MEM_COMMIT,
            PAGE_READWRITE));
        if (p.saved_copy_block == nullptr) return nullptr;
    }
    SavedCopy *c = saved_copy_of(port);
    for (SavedCopy &free : p.saved_copies)
        if (c == nullptr && free.port == 0) c = &free;
    if (c == nullptr) {
        c = &p.saved_copies[p.saved_copy_next];
        p.saved_copy_next = (p.saved_copy_next + 1) % saved_copy_slots;
    }
    const size_t slot = size_t(c - p.saved_copies);
    c->indices = p.saved_copy_block + 2 * slot * saved_copy_pixels;
    c->owner = c->indices + saved_copy_pixels;
    return c;
}

// The copied rows of the stage and of the drawport they went to, compared where the game
// keeps them: each pixel the drawport holds as the stage records it keeps its owner in the
// record, any other none.
struct SavedRows {
    const RenderState *state;
    SavedCopy *record;
    const Transfer *transfer;
    const uint8_t *stage, *copy;   // the rows holding transfer row 0, `pitch` apart
    int32_t stage_pitch, copy_pitch;
    int32_t owned;
};

int saved_rows_kernel(void *context) {
    SavedRows &c = *static_cast<SavedRows *>(context);
    const RenderState &r = *c.state;
    const Transfer &t = *c.transfer;
    for (int32_t i = 0; i < t.height; ++i) {
        const uint8_t *live = c.stage + ptrdiff_t(i) * c.stage_pitch;
        const uint8_t *copied = c.copy + ptrdiff_t(i) * c.copy_pitch;
        const size_t at = (size_t(t.src_y) + size_t(i)) * size_t(r.layout.width) + size_t(t.src_x);
        uint8_t *indices = c.record->indices + size_t(i) * size_t(t.width);
        uint8_t *owner = c.record->owner + size_t(i) * size_t(t.width);
        for (int32_t j = 0; j < t.width; ++j) {
            const uint8_t v = copied[j];
            const bool same_pixel = v == live[j] && v == r.indices[at + size_t(j)] && v != key_index;
            indices[j] = v;
            owner[j] = same_pixel ? r.owner[at + size_t(j)] : 0;
            c.owned += owner[j] != 0;
        }
    }
    return 1;
}

}  // namespace

void forget_saved_copy(uint32_t port) {
    if (SavedCopy *c = saved_copy_of(port)) c->port = 0;
}

void record_saved_copy(uint32_t src, uint32_t dst, uint32_t src_rect, uint32_t dst_rect) {
    RenderState &r = render_state;
    forget_saved_copy(dst);
    if (r.claimed == 0 || src != r.stage_port || src == dst) return;
    PortCopy copy;
    CopyBlocks blocks;
    const Transfer &t = copy.t;
    if (!bind_copy(src, dst, src_rect, dst_rect, &copy) || !same(&copy.from, &r.layout) ||
        uint64_t(t.width) * uint64_t(t.height) > saved_copy_pixels ||
        !locate_copy_rows(copy, t.dst_y, t.dst_y + t.height - 1, &blocks) || !os.gdi_flush())
        return;
    SavedCopy *record = saved_copy_slot(dst);
    if (record == nullptr) return;
    SavedRows c{&r, record, &t, blocks.source, blocks.live, blocks.source_pitch,
                blocks.live_pitch, 0};
    present_state.restore_bytes += 5 * uint64_t(t.width) * uint64_t(t.height);
    if (!run_copy_rows(copy, blocks, &c, saved_rows_kernel) || c.owned == 0) return;
    record->port = dst;
    record->layout = copy.to;
    record->rect = Transfer{0, 0, t.dst_x, t.dst_y, t.width, t.height};
}

int relay_begin(uint32_t src, uint32_t dst, uint32_t src_rect, uint32_t dst_rect,
                RelayCapture *capture) {
    PresentState &p = present_state;
    RenderState &r = render_state;
    ++p.relay_attempts;
    GameRect srect, drect;
    PortLayout stage;
    PortLayout &to = capture->destination;
    ReadableSpan stage_pixels{0, 0};
    uint32_t at = 0, length = 0;
    const Transfer &t = capture->transfer;
    int ok = read_rects(src_rect, dst_rect, &srect, &drect) &&
             bind_live_port(src, &stage, &stage_pixels) && same(&stage, &r.layout) &&
             wg14_bind_live_indexed_xdrawport(dst, &to) &&
             wg17_relay_transfer(&srect, &drect, stage.origin_x, stage.origin_y, to.origin_x,
                                 to.origin_y, stage.width, stage.height, to.width, to.height,
                                 &capture->transfer) &&
             port_row_block(stage, int64_t(t.src_y) + t.height - 1, t.height,
                            max_port_allocation, &at, &length);
    // The stage pixels that the game is about to copy, as they are now: those that changed
    // since they were attributed lose their owners.
    if (ok) {
        RelaySource c{&r, reinterpret_cast<const uint8_t *>(uintptr_t(stage.bits + at)),
                      stage.stride, &t};
        p.relay_bytes += transfer_bytes(t, 3);
        ok = safe_call(stage.bits + at, length, &stage_pixels, relay_source_kernel, &c);
    }
    if (!ok) {
        ++p.relay_reject;
        r.relay_port = 0;
        r.relay_claimed = 0;
        return 0;
    }
    return 1;
}

void relay_finish(uint32_t dst, const RelayCapture *capture) {
    PresentState &p = present_state;
    RenderState &r = render_state;
    PortLayout after;
    ReadableSpan pixels{0, 0};
    int32_t carried = 0;
    const Transfer &t = capture->transfer;
    uint32_t at = 0, length = 0;
    if (bind_live_port(dst, &after, &pixels) && same(&after, &capture->destination) &&
        port_row_block(after, int64_t(t.dst_y) + t.height - 1, t.height, max_port_allocation,
                       &at, &length)) {
        p.relay_bytes += transfer_bytes(r.relay_extent, 1) + transfer_bytes(t, 6);
        clear_relay_extent(r);
        const uint32_t top = after.bits + uint32_t(after.height - 1) * uint32_t(after.stride);
        RelayClaim c{&r, reinterpret_cast<const uint8_t *>(uintptr_t(top)), -after.stride,
                     &after, &t, 0};
        if (safe_call(after.bits + at, length, &pixels, relay_claim_kernel, &c))
            carried = c.carried;
        if (carried > 0) {
            r.relay_layout = after;
            r.relay_extent = Transfer{0, 0, t.dst_x, t.dst_y, t.width, t.height};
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

namespace {

// The restored rows compared with their source in place, over the copied columns only: a
// stage row that holds exactly its source row loses its owners. Rows finished before a
// fault keep their result.
struct RestoreRows {
    RenderState *state;
    const uint8_t *source;   // the source bitmap's row holding stage row `first`
    const uint8_t *live;     // the stage bitmap's row `first`
    int32_t source_pitch, live_pitch;   // from one row to the next one down: negative
    int32_t first, last, x, width;
    uint32_t verified, differing, cleared;
    const SavedCopy *saved;   // the source's record, or null
    const Transfer *transfer;
    uint32_t given;
};

// The recorded owners of the source pixels that stage row `row` now holds, given back.
void carry_back_row(RestoreRows &c, int32_t row) {
    const SavedCopy &saved = *c.saved;
    const Transfer &t = *c.transfer, &rect = saved.rect;
    const int64_t y = int64_t(row) - t.dst_y + t.src_y - rect.dst_y;   // in the record
    if (y < 0 || y >= rect.height) return;
    const int64_t from = std::max<int64_t>(t.src_x, rect.dst_x);
    const int64_t to = std::min<int64_t>(int64_t(t.src_x) + t.width, int64_t(rect.dst_x) + rect.width);
    if (from >= to) return;
    RenderState &r = *c.state;
    const int32_t x = int32_t(from - t.src_x + t.dst_x);
    const size_t at = size_t(row) * size_t(r.layout.width) + size_t(x);
    const size_t in = size_t(y) * size_t(rect.width) + size_t(from - rect.dst_x);
    const int32_t given = wg23_background_carry_row(r.owner + at, r.indices + at, saved.indices + in,
                                                    saved.owner + in, int32_t(to - from));
    if (given == 0) return;
    c.given += uint32_t(given);
    widen_rows(&r.actor_rows, row);
    widen_columns(row, row, x, x + int32_t(to - from));
}

int restore_rows_kernel(void *context) {
    RestoreRows &c = *static_cast<RestoreRows *>(context);
    RenderState &r = *c.state;
    for (int32_t row = c.first; row <= c.last; ++row) {
        const ptrdiff_t k = row - c.first;
        const size_t at = size_t(row) * size_t(r.layout.width) + size_t(c.x);
        const int32_t n = wg23_background_clear_row(r.owner + at, r.indices + at,
                                                    c.source + k * c.source_pitch,
                                                    c.live + k * c.live_pitch, c.width);
        if (n < 0) {
            ++c.differing;
        } else {
            ++c.verified;
            c.cleared += uint32_t(n);
            if (c.saved) carry_back_row(c, row);
        }
    }
    return 1;
}

}  // namespace

void background_restore(uint32_t src, uint32_t dst, uint32_t src_rect, uint32_t dst_rect) {
    PresentState &p = present_state;
    RenderState &r = render_state;
    // A source into which the stage was copied with owners gives them back; any other
    // source is background.
    const SavedCopy *saved = saved_copy_of(src);
    if ((r.claimed == 0 && saved == nullptr) || dst != r.stage_port || src == dst ||
        src == r.spare_port || (src == r.relay_port && saved == nullptr) || r.scope_baby != 0 ||
        r.photo_in_progress)
        return;
    ++p.background_copies;

    PortCopy copy;
    if (!bind_stage_copy(src, dst, src_rect, dst_rect, &copy)) {
        ++p.background_rejects;
        return;
    }
    if (saved && !same(&copy.from, &saved->layout)) saved = nullptr;
    if (saved == nullptr && src == r.relay_port) return;
    const Transfer &t = copy.t;
    // Only rows that hold owned pixels matter, unless owners come back.
    const int32_t bottom = t.dst_y + t.height - 1;
    int32_t first = t.dst_y, last = bottom;
    if (saved == nullptr) {
        first = t.dst_y > r.actor_rows.first ? t.dst_y : r.actor_rows.first;
        last = r.actor_rows.last < bottom ? r.actor_rows.last : bottom;
        if (last < first) return;
        if (!owned_in_rows(r.owner, copy.to.width, first, last, t.dst_x, t.width)) return;
    }
    // The game's copy may still be queued in GDI.
    CopyBlocks blocks;
    if (!os.gdi_flush() || !locate_copy_rows(copy, first, last, &blocks)) {
        ++p.background_rejects;
        return;
    }
    p.restore_bytes += 3 * uint64_t(t.width) * uint64_t(last - first + 1);
    RestoreRows c{&r, blocks.source, blocks.live, blocks.source_pitch, blocks.live_pitch,
                  first, last, t.dst_x, t.width, 0, 0, 0, saved, &t, 0};
    if (!run_copy_rows(copy, blocks, &c, restore_rows_kernel)) ++p.background_rejects;
    p.background_verified_rows += c.verified;
    p.background_rejects += c.differing;
    p.background_cleared += c.cleared;
    r.claimed = (c.cleared >= r.claimed ? 0 : r.claimed - c.cleared) + c.given;
    if (r.claimed == 0) r.actor_rows = RowRange{0, -1};
}

namespace {

// The copied rows compared with their source in place: each pixel the copy wrote (the
// stage shows the source's byte) takes owner `id`, and its index is recorded.
struct CopiedRows {
    RenderState *state;
    const uint8_t *source;   // the source bitmap's row holding stage row `first`
    const uint8_t *live;     // the stage bitmap's row `first`
    int32_t source_pitch, live_pitch;   // from one row to the next one down: negative
    int32_t first, last, x, width;
    uint8_t id;
    uint32_t cleared, given;
};

int copied_rows_kernel(void *context) {
    CopiedRows &c = *static_cast<CopiedRows *>(context);
    RenderState &r = *c.state;
    uint8_t copied[chair_chunk], written[chair_chunk];
    for (int32_t row = c.first; row <= c.last; ++row) {
        const ptrdiff_t k = row - c.first;
        const uint8_t *from = c.source + k * c.source_pitch, *to = c.live + k * c.live_pitch;
        const size_t at = size_t(row) * size_t(r.layout.width) + size_t(c.x);
        int32_t row_given = 0;
        for (int32_t j = 0; j < c.width; j += chair_chunk) {
            const int32_t n = c.width - j < chair_chunk ? c.width - j : chair_chunk;
            wg26_chair_written(from + j, to + j, n, -1, 1, copied, written);
            int32_t given = 0;
            c.cleared += uint32_t(chair_own_chunk(copied, written, n, r.owner + at + size_t(j),
                                                  r.indices + at + size_t(j), c.id, &given));
            // The stage draw's capture compares with its snapshot from before the draw: what
            // the copy wrote is that draw's starting point there.
            chair_record_chunk(copied, written, n, r.before + at + size_t(j));
            row_given += given;
        }
        if (row_given != 0) {
            c.given += uint32_t(row_given);
            widen_rows(&r.actor_rows, row);
            widen_columns(row, row, c.x, c.x + c.width);
        }
    }
    return 1;
}

}  // namespace

void copy_into_stage(uint32_t src, uint32_t dst, uint32_t src_rect, uint32_t dst_rect,
                     uint8_t id) {
    PresentState &p = present_state;
    RenderState &r = render_state;
    if ((r.claimed == 0 && id == 0) || dst != r.stage_port || src == dst) return;
    PortCopy copy;
    if (!bind_stage_copy(src, dst, src_rect, dst_rect, &copy)) {
        ++p.copy_owner_rejects;
        return;
    }
    const Transfer &t = copy.t;
    int32_t first = t.dst_y, last = t.dst_y + t.height - 1;
    if (id == 0) {   // only owned pixels can change
        first = first > r.actor_rows.first ? first : r.actor_rows.first;
        last = last < r.actor_rows.last ? last : r.actor_rows.last;
        if (last < first ||
            !owned_in_rows(r.owner, copy.to.width, first, last, t.dst_x, t.width))
            return;
    }
    // The game's copy may still be queued in GDI.
    CopyBlocks blocks;
    if (!os.gdi_flush() || !locate_copy_rows(copy, first, last, &blocks)) {
        ++p.copy_owner_rejects;
        return;
    }
    p.restore_bytes += 3 * uint64_t(t.width) * uint64_t(last - first + 1);
    CopiedRows c{&r, blocks.source, blocks.live, blocks.source_pitch, blocks.live_pitch,
                 first, last, t.dst_x, t.width, id, 0, 0};
    // Rows finished before a fault hold true owners, and the rest their old ones.
    if (!run_copy_rows(copy, blocks, &c, copied_rows_kernel)) ++p.copy_owner_rejects;
    r.claimed = r.claimed - (c.cleared < r.claimed ? c.cleared : r.claimed) + c.given;
    p.copy_owner_pixels += c.given;
    if (r.claimed == 0) r.actor_rows = RowRange{0, -1};
}

namespace {

// The pixels re-verification examines: those of each row's column span.
uint64_t examined_pixels(const RenderState &r, const RowRange &rows) {
    if (r.columns == nullptr)
        return uint64_t(rows.last - rows.first + 1) * uint64_t(r.layout.width);
    uint64_t n = 0;
    for (int32_t y = rows.first; y <= rows.last; ++y) {
        const ColumnSpan &span = r.columns[y];
        if (span.end > span.begin) n += uint32_t(span.end - span.begin);
    }
    return n;
}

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
        !port_row_block(bound, rows.last, int64_t(rows.last) - rows.first + 1, raw_capacity,
                        &at, &length)) {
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
    p.reverify_bytes += 3 * examined_pixels(r, rows);
    r.claimed = uint32_t(c.kept);
}
