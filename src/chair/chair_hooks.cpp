#include "chair/chair_hooks.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "chair/chair_core.h"
#include "chair/chair_state.h"
#include "clothing/clothing_hooks.h"
#include "entry/entry_state.h"
#include "entry/trace_log.h"
#include "os/os_layer.h"
#include "patching/entry_gate_win32.h"
#include "patching/guarded_read_win32.h"
#include "patching/page_checks.h"
#include "patching/patch_state.h"
#include "present/relay_core.h"
#include "render/native_frame_core.h"
#include "render/port_layout.h"
#include "render/render_state.h"
#include "render/win32_native_port_bridge.h"
#include "render/working_surface.h"

FilmRoutine orig_film;
PlainCopyRoutine orig_plaincopy;
KeyCopyRoutine orig_keycopy;

namespace {

constexpr wchar_t high_chair_name[] = L"High Chair.toy";

wchar_t fold(wchar_t c) { return c >= L'A' && c <= L'Z' ? wchar_t(c - L'A' + L'a') : c; }

// 1 when the part of `path` after its last separator is "High Chair.toy".
int names_high_chair(const wchar_t *path, DWORD length) {
    DWORD start = length;
    while (start > 0 && path[start - 1] != L'\\' && path[start - 1] != L'/') --start;
    // 14 characters, without the terminating zero. For C:\Toys\High Chair.toy the length is 22 and
    // start stops at 8, so 14 characters remain and are compared; My High Chair.toy leaves 17 and
    // fails here.
    const DWORD n = DWORD(sizeof high_chair_name / sizeof high_chair_name[0] - 1);
    if (length - start != n) return 0;
    for (DWORD i = 0; i < n; ++i)
        if (fold(path[start + i]) != fold(high_chair_name[i])) return 0;
    return 1;
}

void record_site(uint32_t return_address) {
    ChairState &c = chair_state;
    for (uint32_t i = 0; i < c.film_site_count; ++i)
        if (c.film_sites[i].return_address == return_address) {
            ++c.film_sites[i].count;
            return;
        }
    // A 17th distinct address is not recorded, while the 16 already held go on counting.
    if (c.film_site_count < film_site_capacity)
        c.film_sites[c.film_site_count++] = FilmSite{return_address, 1};
}

// 1 when the drawport is one of the scratch drawports of the figure being drawn.
int figure_scratch(uint32_t drawport) {
    uint32_t scratch[2] = {0, 0};
    return figure_scratch_ports(scratch) && is_scratch_port(drawport, scratch);
}

void note_dirty(uint32_t begin, uint32_t end) {
    ChairState &c = chair_state;
    // An empty range is replaced, not widened: after a clearing it is 0 to 0, and the minimum with
    // that 0 would stretch a mark at 5000 to 5020 into 0 to 5020.
    if (c.mask_dirty_begin >= c.mask_dirty_end) {
        c.mask_dirty_begin = begin;
        c.mask_dirty_end = end;
        return;
    }
    c.mask_dirty_begin = std::min(c.mask_dirty_begin, begin);
    c.mask_dirty_end = std::max(c.mask_dirty_end, end);
}

// The chair planes of this baby draw, cleared at its first tracked copy (as far as earlier
// draws marked them). 0 when the stage is larger than a plane or the planes cannot be made.
int chair_planes_ready() {
    ChairState &c = chair_state;
    const size_t pixels = size_t(c.chair_actor.width) * size_t(c.chair_actor.height);
    if (pixels > plane_capacity) return 0;
    if (c.chair_mask == nullptr) {
        // One block holds both planes, the values starting plane_capacity bytes after the mask.
        // Fresh pages arrive zeroed. After a failure chair_mask stays null, so the next tracked
        // copy tries again.
        void *block =
            os.virtual_alloc(nullptr, chair_planes_size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        if (block == nullptr) {
            ++c.chair_alloc_fail;
            return 0;
        }
        c.chair_mask = static_cast<uint8_t *>(block);
        c.chair_value = c.chair_mask + plane_capacity;
    }
    if (!c.chair_mask_ready) {   // every mark of earlier draws lies in the dirty bytes
        // The dirty bounds are byte offsets, not rows, so they still cover the old marks when the
        // stage width has changed since.
        if (c.mask_dirty_begin < c.mask_dirty_end)
            std::memset(c.chair_mask + c.mask_dirty_begin, 0, c.mask_dirty_end - c.mask_dirty_begin);
        c.mask_dirty_begin = c.mask_dirty_end = 0;
        c.chair_mask_ready = 1;
    }
    return 1;
}

// One copy being examined: the bound destination and the modes that hold for it.
struct Copy {
    PortLayout port;
    int32_t key;
    int32_t w;
    int32_t direction;
    bool tracking;
    bool stage;
    uint8_t id;   // stage mode: the owner id of what the copy writes
};

// The owner id that stage-mode copies give the pixels they write: a toy with a palette
// drawing itself in its own stage draw gives its palette id; anything else takes ownership
// away (a baby's own passes give its copies their owners after its draw).
uint8_t stage_writer_id() {
    const RenderState &s = render_state;
    return s.in_draw && s.scope_baby == 0 ? s.draw_id : uint8_t(0);
}

// Records the pixels of one chunk that the copy wrote, at destination row y (counted from
// the top) and column x.
void mark_chunk(const Copy &copy, const uint8_t *source, const uint8_t *destination, int32_t n,
                int32_t x, int32_t y) {
    ChairState &c = chair_state;
    RenderState &s = render_state;
    uint8_t copied[chair_chunk], written[chair_chunk];
    const int32_t wrote =
        wg26_chair_written(source, destination, n, copy.key, copy.direction, copied, written);
    c.chair_opaque += uint32_t(wrote);
    if (wrote == 0) return;
    if (copy.tracking) {
        const PortLayout &actor = c.chair_actor;
        const int64_t sy = int64_t(y) - copy.port.origin_y + actor.origin_y;
        const int64_t sx = int64_t(x) - copy.port.origin_x + actor.origin_x;
        if (sy >= 0 && sy < actor.height && sx < actor.width && sx + n > 0) {
            const size_t row = size_t(sy) * size_t(actor.width);
            const int32_t mapped = chair_track_chunk(
                copied, written, n, int32_t(sx), c.chair_mask + row, c.chair_value + row,
                actor.width, c.chair_verified_tray ? chair_marked | chair_tray_bit : chair_marked);
            if (mapped != 0) {
                const int32_t left = int32_t(std::max<int64_t>(sx, 0));
                const int32_t right = int32_t(std::min<int64_t>(sx + n, actor.width));
                c.chair_mapped += uint32_t(mapped);
                c.chair_first = std::min(c.chair_first, int32_t(sy));
                c.chair_last = std::max(c.chair_last, int32_t(sy));
                c.chair_left = std::min(c.chair_left, left);
                c.chair_right = std::max(c.chair_right, right);
                note_dirty(uint32_t(row) + uint32_t(left), uint32_t(row) + uint32_t(right));
            }
        }
    }
    if (copy.stage) {
        const size_t at = size_t(y) * size_t(copy.port.width) + size_t(x);
        int32_t given = 0;
        const int32_t cleared = chair_own_chunk(copied, written, n, s.owner + at, s.indices + at,
                                                copy.id, &given);
        // In a sprite's own stage draw the capture that follows compares the stage with its
        // snapshot from before the draw: what the copy wrote is that draw's starting point
        // there, so that a later change of the pixel in the same draw counts, even one back
        // to the index it had before.
        if (s.in_draw && s.scope_baby == 0) chair_record_chunk(copied, written, n, s.before + at);
        c.chair_cleared += uint32_t(cleared);
        s.claimed -= std::min(s.claimed, uint32_t(cleared));
        if (given != 0) {
            s.claimed += uint32_t(given);
            widen_rows(&s.actor_rows, y);
            widen_columns(y, y, x, x + n);
        }
    }
}

// One row of the copy: its source at `from` (its first byte read, or its last for a
// mirrored copy) and its destination at `to`.
void mark_row(const Copy &copy, int64_t from, int64_t to) {
    ChairState &c = chair_state;
    int32_t x = 0, y = 0;
    if (!wg26_copy_row_at(copy.port, from, to, copy.w, &x, &y)) {
        ++c.chair_reject;
        return;
    }
    if (copy.stage && !copy.tracking && copy.id == 0 &&
        (!surface_row_owns(y, x, copy.w) ||
         !owned_in_rows(render_state.owner, copy.port.width, y, y, x, copy.w)))
        return;   // nothing owned under this row
    for (int32_t k = 0; k * chair_chunk < copy.w; ++k) {
        uint8_t source[chair_chunk], destination[chair_chunk];
        int32_t n = 0;
        if (!wg26_copy_chunk(game_memory, from, to, copy.w, copy.direction, k, source,
                             destination, &n)) {
            ++c.chair_reject;
            continue;
        }
        mark_chunk(copy, source, destination, n, x + k * chair_chunk, y);
    }
}

}  // namespace

int is_high_chair_caller(uint32_t return_address) {
    ChairState &c = chair_state;
    if (return_address == c.caller_asked) return c.caller_answer;
    int answer = 0;
    HMODULE module = nullptr;
    if (return_address != 0 &&
        os.get_module_handle_ex(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                    GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                reinterpret_cast<LPCSTR>(uintptr_t(return_address)), &module) &&
        module != nullptr) {
        wchar_t path[path_capacity];
        const DWORD n = os.get_module_file_name(module, path, path_capacity);
        // A full buffer can mean the path was cut short, so its last part proves nothing and the
        // answer stays 0.
        if (n > 0 && n < path_capacity) answer = names_high_chair(path, n);
    }
    c.caller_asked = return_address;
    c.caller_answer = answer;
    return answer;
}

void __thiscall chair_film(uint32_t sprite, uint32_t frame, uint32_t drawport, uint32_t v1,
                           uint32_t v2, uint32_t v3, uint32_t flags) {
    ChairState &c = chair_state;
    const RenderState &s = render_state;
    if (GetCurrentThreadId() != entry_state.thread_id) {
        orig_film(sprite, frame, drawport, v1, v2, v3, flags);
        return;
    }
    const uint32_t outer_port = c.chair_port;
    const int32_t outer_tray = c.chair_verified_tray;
    c.chair_verified_tray = 0;
    if (patch_state.active) {
        ++c.film_total;
        const uint32_t return_address = uint32_t(uintptr_t(__builtin_return_address(0)));
        if ((c.chair_tracking && s.scope_baby != 0) || return_address == game_film_site) {
            ++c.chair_calls;
            c.chair_port = drawport;
            c.chair_verified_tray = is_high_chair_caller(return_address);
            record_site(return_address);
        } else {
            // Outside a baby draw the stage needs watching when it holds owned pixels, or
            // when the sprite drawing is a toy whose pixels take its palette.
            c.chair_port = s.scope_baby == 0 && (s.claimed != 0 || stage_writer_id() != 0) &&
                                   drawport == s.stage_port
                               ? drawport
                               : 0;
        }
    }
    orig_film(sprite, frame, drawport, v1, v2, v3, flags);
    c.chair_port = outer_port;
    c.chair_verified_tray = outer_tray;
}

void __cdecl chair_plain(uint32_t source, uint32_t destination, int32_t w, int32_t h,
                         int32_t source_skip, int32_t destination_skip, int32_t direction) {
    // The loop must run first, because chair_mark compares the source with what the destination
    // holds afterwards.
    orig_plaincopy(source, destination, w, h, source_skip, destination_skip, direction);
    if (chair_state.chair_port != 0 && GetCurrentThreadId() == entry_state.thread_id)
        chair_mark(source, destination, -1, w, h, source_skip, destination_skip, direction);
}

void __cdecl chair_key(uint32_t source, uint32_t destination, uint32_t key, int32_t w, int32_t h,
                       int32_t source_skip, int32_t destination_skip, int32_t direction) {
    orig_keycopy(source, destination, key, w, h, source_skip, destination_skip, direction);
    // Cut to its low byte, the key is 0 to 255 and cannot be taken for the -1 of the plain loop:
    // 0xFFFFFFFF becomes 255.
    if (chair_state.chair_port != 0 && GetCurrentThreadId() == entry_state.thread_id)
        chair_mark(source, destination, int32_t(key & 0xFF), w, h, source_skip, destination_skip,
                   direction);
}

void chair_mark(uint32_t source, uint32_t destination, int32_t key, int32_t w, int32_t h,
                int32_t source_skip, int32_t destination_skip, int32_t direction) {
    ChairState &c = chair_state;
    const RenderState &s = render_state;
    const PageCheckScope page_checks;
    ++c.chair_copy_calls;
    Copy copy{{}, key, w, direction, false, false, 0};
    if (w < 1 || w > chair_copy_limit || h < 1 || h > chair_copy_limit ||
        (direction != 1 && direction != -1) ||
        !wg14_bind_live_indexed_xdrawport(c.chair_port, &copy.port)) {
        ++c.chair_reject;
        return;
    }
    if (c.chair_tracking && s.scope_baby != 0) {
        if (same(&copy.port, &c.chair_actor)) {
            copy.tracking = true;
        } else if (figure_scratch(c.chair_port)) {
            ++c.chair_scratch;
            copy.tracking = true;
        }
    }
    copy.stage = c.chair_port == s.stage_port && same(&copy.port, &s.layout);
    if (!copy.tracking && !copy.stage) {
        ++c.chair_reject;
        return;
    }
    if (copy.stage) copy.id = stage_writer_id();
    // Nothing owned can be covered, and nothing is given an owner.
    if (!copy.tracking && s.claimed == 0 && copy.id == 0) return;
    if (!s.in_draw) ++c.chair_outside;
    if (copy.tracking && !chair_planes_ready()) {
        ++c.chair_reject;
        copy.tracking = false;
        if (!copy.stage) return;
    }
    int64_t from = source, to = destination;
    for (int32_t r = 0; r < h; ++r) {
        mark_row(copy, from, to);
        from += int64_t(direction) * w + source_skip;
        to += int64_t(w) + destination_skip;
    }
}
