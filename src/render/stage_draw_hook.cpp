#include "render/stage_draw_hook.h"

#include <windows.h>

#include <cstring>

#include "clothing/clothing_scope.h"
#include "clothing/clothing_state.h"
#include "entry/entry_state.h"
#include "entry/trace_log.h"
#include "palettes/toy_palette.h"
#include "patching/detour_bytes.h"
#include "patching/guarded_read_win32.h"
#include "patching/page_checks.h"
#include "patching/patch_state.h"
#include "present/present.h"
#include "render/native_actor_capture.h"
#include "render/port_layout.h"
#include "render/render_state.h"
#include "render/working_surface.h"

StageDrawRoutine orig_draw;
SpriteSlot sprites[sprite_slots];

namespace {

constexpr uint32_t report_period = 2000;        // stage draws between routine reports
constexpr uint32_t diagnostic_block = 152;      // drawport bytes up to the pixel address

// The first stage drawport that can be read, for the status report.
void note_first_drawport(uint32_t drawport) {
    RenderState &s = render_state;
    // last_bits doubles as the done flag: a failed read leaves it 0, so the next draw tries again.
    if (s.last_bits != 0) return;
    uint8_t block[diagnostic_block];
    if (!safe(drawport, block, diagnostic_block)) return;
    s.last_w = u32(block + drawport_field::width);
    s.last_h = u32(block + drawport_field::height);
    s.last_stride = u32(block + drawport_field::rowbytes);
    s.last_alloc = u32(block + drawport_field::allocation);
    s.last_bits = u32(block + drawport_field::bits);
}

// The game's stage draw with the scope marked for the other hooks; what the sprite writes
// itself takes `draw_id` (the copy hooks give it to the pixels they see it write).
void bracketed(uint32_t self, uint32_t sprite, uint32_t drawport, uint32_t v, uint8_t draw_id) {
    RenderState &s = render_state;
    s.scope_sprite = sprite;
    s.in_draw = 1;
    s.scope_baby = 0;
    s.scope_id = 0;
    s.draw_id = draw_id;
    orig_draw(self, sprite, drawport, v);
    s.draw_id = 0;
    s.in_draw = 0;
    s.scope_sprite = 0;
}

void fast_path(uint32_t self, uint32_t sprite, uint32_t drawport, uint32_t v, uint32_t u0) {
    RenderState &s = render_state;
    ++s.fast_draws;
    bracketed(self, sprite, drawport, v, 0);
    reconcile_unrelated(drawport);
    finish_pending();
    if (s.draws % report_period == 0 || s.unknown_count != u0 ||
        (s.nested_seen && s.nested_baby_captures == 1))
        flushlog("Unrelated draw; deferred screen path checked");
}

void full_path(uint32_t self, uint32_t sprite, uint32_t drawport, uint32_t v, uint32_t key,
               uint8_t toy_id, uint32_t u0) {
    RenderState &s = render_state;
    ++s.full_draws;
    PortLayout before_layout;
    const int ok1 = view(drawport, &before_layout, s.before);
    clothing_state.cloth_frame = 0;
    clothing_state.cloth_active = 0;
    int same_surface = 0;
    if (ok1) {
        ++s.ported;
        open_cloth_scope(before_layout);
        same_surface = drawport == s.stage_port && same(&s.layout, &before_layout);
        // A toy with a palette makes its drawport the surface before it draws, so that
        // every pixel it writes takes its palette, an unchanged one too.
        if (toy_id != 0 && !same_surface) {
            adopt_surface(drawport, before_layout, s.before);
            same_surface = 1;
        }
    } else {
        ++s.readfail;
    }

    bracketed(self, sprite, drawport, v, ok1 ? toy_id : uint8_t(0));
    clothing_state.cloth_frame = 0;

    if (key != 0) sprites[sprite_slot(sprite)] = {sprite, key, s.direct_seen ? uint8_t(0) : toy_id};

    if (s.nested_seen) {
        // A baby draw (or a bridge paint) attributed its own pixels; what a toy with a
        // palette drew around it is the toy's: what changed since the baby's capture, or,
        // without one, since the draw began (the paint and the copies that the hooks saw
        // are that draw's starting point where they wrote).
        if (toy_id != 0 && ok1) {
            const int captured = s.baby_captured ? capture_since_record(drawport, toy_id)
                                                 : capture_draw(drawport, before_layout, toy_id);
            if (!captured && drawport == s.stage_port) reset();
        }
        reconcile_unrelated(drawport);
        finish_pending();
        if (s.nested_baby_captures == 1 || s.draws % report_period == 0)
            flushlog("Nested baby draw reconciled with host foreground");
        return;
    }

    int capture = 0;
    if (toy_id != 0) {
        s.scope_id = toy_id;
        capture = ok1;
    } else {
        capture = ok1 && same_surface;
    }
    if (capture && !capture_draw(drawport, before_layout, s.scope_id)) {
        if (same_surface) reset();
        capture = 0;
    }
    if (capture && toy_id != 0) ++s.toy_captures;
    finish_pending();
    if (s.draws == 1 || s.draws % report_period == 0 || s.unknown_count != u0 ||
        (s.toy_captures == 1 && toy_id != 0))
        flushlog(s.claimed == 0 ? "Waiting for actor capture"
                                : "Actor capture present; waiting for native screen copy");
}

}  // namespace

void __thiscall draw(uint32_t self, uint32_t sprite, uint32_t drawport, uint32_t v) {
    RenderState &s = render_state;
    if (!patch_state.active) {
        orig_draw(self, sprite, drawport, v);
        return;
    }
    const uint32_t u0 = s.unknown_count;
    if (GetCurrentThreadId() != entry_state.thread_id || s.in_draw || sprite == 0) {
        orig_draw(self, sprite, drawport, v);
        return;
    }
    const PageCheckScope page_checks;
    ++s.draws;
    s.nested_seen = 0;
    s.baby_captured = 0;
    s.direct_seen = 0;
    clear_pending();
    s.draw_port = drawport;
    select_surface(drawport);
    note_first_drawport(drawport);

    uint32_t key = 0;
    if (!safe(sprite, &key, sizeof key)) key = 0;
    const SpriteSlot &slot = sprites[sprite_slot(sprite)];
    const int cached = key != 0 && slot.object == sprite && slot.key == key;
    const uint8_t toy_id = cached ? slot.toy_id : key != 0 ? uint8_t(resolve_toy(key)) : 0;

    if (cached && toy_id == 0) fast_path(self, sprite, drawport, v, u0);
    else full_path(self, sprite, drawport, v, key, toy_id, u0);
}
