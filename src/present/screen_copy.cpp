// The XCopyBits detour: before the game's copy it presents, queues or relays the copy;
// after it, it repairs ownership where a background was restored or the stage changed.
#include <windows.h>

#include "entry/entry_state.h"
#include "entry/trace_log.h"
#include "patching/guarded_read_win32.h"
#include "patching/page_checks.h"
#include "patching/patch_state.h"
#include "present/present.h"
#include "present/present_state.h"
#include "present/present_steps.h"
#include "render/render_state.h"
#include "render/working_surface.h"

// Routes each copy by the thread, the draw state and the destination's screen flag, and calls the
// game's function through this pointer unless the copy was presented natively. A flagged
// destination is presented, or queued during a draw; an unflagged one outside a draw may become a
// relay, with relay_begin, the game's copy and relay_finish in that order. Afterwards
// background_restore runs before reconcile_unrelated, so that restored rows are settled before the
// remaining owners are checked. The pointer must be set before the detour can run.
CopyFn orig_copy = nullptr;

namespace {

// Byte offset into the destination drawport; a non-zero byte there marks a copy to the screen.
constexpr uint32_t screen_flag_offset = 4;

// The shared state is changed here without a lock, so the detour's own work is confined to this
// thread.
bool main_thread() { return GetCurrentThreadId() == entry_state.thread_id; }

// The destination's screen flag; 0 when there is no destination or it cannot be read.
uint8_t screen_flag(uint32_t dst) {
    uint8_t flag = 0;
    if (dst == 0 || !safe(dst + screen_flag_offset, &flag, 1)) return 0;
    return flag;
}

// Runs `work` on the spare surface's planes when `dst` is the spare drawport.
template <typename Work> void on_spare(uint32_t dst, Work work) {
    // The work passed in returns early unless `dst` is the stage port, hence the swap before it;
    // the second swap puts the surfaces back.
    const RenderState &r = render_state;
    if (dst != r.spare_port || r.spare_arena == nullptr) return;
    swap_surface();
    work();
    swap_surface();
}

}  // namespace

int __attribute__((thiscall)) copy(uint32_t src, uint32_t dst, uint32_t src_rect,
                                   uint32_t dst_rect, int32_t mode) {
    const uint32_t ret = uint32_t(uintptr_t(__builtin_return_address(0)));
    PresentState &p = present_state;
    RenderState &r = render_state;
    uint8_t flag = 0;
    bool flag_read = false;
    int result;
    const PageCheckScope page_checks(patch_state.active && main_thread());

    if (!patch_state.active || r.in_present || !main_thread()) {
        result = orig_copy(src, dst, src_rect, dst_rect, mode);
    } else {
        ++p.copies;
        if (!r.in_draw) select_surface(src);
        flag_read = true;
        if (dst == 0 || !safe(dst + screen_flag_offset, &flag, 1)) {
            flag = 0;
            result = orig_copy(src, dst, src_rect, dst_rect, mode);
        } else if (flag != 0) {
            p.last_flag = flag;
            ++p.flagged;
            p.last_src = src;
            p.last_dst = dst;
            r.in_present = 1;
            int presented = 0;
            if (!r.in_draw)
                presented = native_present(src, dst, src_rect, dst_rect);
            else
                queue_screen_copy(src, dst, src_rect, dst_rect);
            r.in_present = 0;
            if (p.flagged == 1 || p.flagged % 2000 == 0)
                flushlog(p.matches ? "Native screen copy active" : "Native screen copy observed");
            if (presented) return 1;
            result = orig_copy(src, dst, src_rect, dst_rect, mode);
        } else if (r.in_draw) {
            drop_overwritten(dst);
            forget_saved_copy(dst);
            result = orig_copy(src, dst, src_rect, dst_rect, mode);
            // A sprite laying its own drawport onto the stage: what the copy wrote is the
            // sprite's (a baby's capture, when one runs, attributes its own copies). Once a
            // baby was drawn in this stage draw, the drawport may hold that baby's pixels too,
            // which cannot be told apart: the copy then gives what it wrote no owner.
            if (r.scope_baby == 0)
                copy_into_stage(src, dst, src_rect, dst_rect, r.nested_seen ? 0 : r.draw_id);
        } else {
            if (dst == r.relay_port) {
                r.relay_port = 0;
                r.relay_claimed = 0;
            }
            RelayCapture capture;
            if (src != r.stage_port || r.claimed == 0 || src == dst ||
                !relay_begin(src, dst, src_rect, dst_rect, &capture)) {
                result = orig_copy(src, dst, src_rect, dst_rect, mode);
            } else {
                r.in_present = 1;
                result = orig_copy(src, dst, src_rect, dst_rect, mode);
                relay_finish(dst, &capture);
            }
            record_saved_copy(src, dst, src_rect, dst_rect);
        }
    }

    // After the copy.
    if (!patch_state.active) return result;
    if (!r.in_present && main_thread() && flag_read && flag == 0 && mode == 0 &&
        (ret == background_stage_return || ret == background_saved_return)) {
        if (dst == r.stage_port)
            background_restore(src, dst, src_rect, dst_rect);
        else if (!r.in_draw)
            on_spare(dst, [&] { background_restore(src, dst, src_rect, dst_rect); });
    }
    if (patch_state.active && !r.in_draw && main_thread() && dst != 0 && src != dst) {
        if (!flag_read) flag = screen_flag(dst);
        if (flag == 0) {
            if (dst == r.stage_port)
                reconcile_unrelated(dst);
            else
                on_spare(dst, [&] { reconcile_unrelated(dst); });
        }
    }
    return result;
}
