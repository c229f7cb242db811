#include "photo/camera_hook.h"

#include <windows.h>

#include "bridge/bridge.h"
#include "clothing/clothing_state.h"
#include "entry/entry_state.h"
#include "entry/trace_log.h"
#include "os/os_layer.h"
#include "palettes/toy_palette.h"
#include "patching/guarded_read_win32.h"
#include "patching/patch_state.h"
#include "photo/photo_publish.h"
#include "photo/photo_state.h"
#include "present/present.h"
#include "render/native_actor_capture.h"
#include "render/port_layout.h"
#include "render/render_state.h"
#include "render/working_surface.h"

CameraRoutine orig_photo_draw;

namespace {

// The trace names the first photos returned in 24-bit RGB, then says once that the log
// counts the rest ("Custom RGB DIBs returned: "), so that photos cannot grow it without end.
constexpr uint32_t traced_photos = 32;

void trace_photo() {
    uint32_t &traced = photo_state.photo_traced;
    if (traced < traced_photos)
        startup("Photo camera: verified 24-bit RGB DIB returned to caller\r\n", 0);
    else if (traced == traced_photos)
        startup("Photo camera: further 24-bit RGB DIBs are counted in the log only\r\n", 0);
    if (traced <= traced_photos) ++traced;
}

bool main_thread() { return GetCurrentThreadId() == entry_state.thread_id; }

// What a camera call takes over from the render state and gives back exactly.
struct SavedRender {
    uint8_t *indices;
    uint8_t *owner;
    ColumnSpan *columns;
    PortLayout layout;
    uint32_t stage_port;
    uint32_t draw_port;
    uint32_t relay_port;
    uint32_t relay_claimed;
    uint32_t scope_sprite;
    uint32_t scope_baby;
    uint8_t scope_id;
    RowRange actor_rows;
    uint32_t claimed;
    int32_t nested_seen;
    int32_t direct_seen;
};

// The initialiser is positional, so its order must follow the fields of SavedRender. Two swapped
// uint32_t members would still compile and come back in each other's place. A field added to the
// struct also needs a line in restore_render.
SavedRender save_render() {
    const RenderState &s = render_state;
    return {s.indices,     s.owner,        s.columns,       s.layout,       s.stage_port,
            s.draw_port,   s.relay_port,   s.relay_claimed, s.scope_sprite, s.scope_baby,
            s.scope_id,    s.actor_rows,   s.claimed,       s.nested_seen,  s.direct_seen};
}

void restore_render(const SavedRender &saved) {
    RenderState &s = render_state;
    s.indices = saved.indices;
    s.owner = saved.owner;
    s.columns = saved.columns;
    s.layout = saved.layout;
    s.stage_port = saved.stage_port;
    s.draw_port = saved.draw_port;
    s.relay_port = saved.relay_port;
    s.relay_claimed = saved.relay_claimed;
    s.scope_sprite = saved.scope_sprite;
    s.scope_baby = saved.scope_baby;
    s.scope_id = saved.scope_id;
    s.actor_rows = saved.actor_rows;
    s.claimed = saved.claimed;
    s.nested_seen = saved.nested_seen;
    s.direct_seen = saved.direct_seen;
}

// The camera's own surface: the private planes, empty, drawn into the camera's drawport.
void install_private(uint8_t *planes, uint32_t drawport) {
    // The block is split at plane_capacity: indices first, owners after. Fresh pages from
    // VirtualAlloc are zero, so each pixel starts with owner 0, which the composition treats as
    // unowned. With claimed and stage_port at 0, photo_prepare refuses to compose unless something
    // drawn during the camera call sets them.
    RenderState &s = render_state;
    s.indices = planes;
    s.owner = planes + plane_capacity;
    s.columns = photo_columns;
    s.stage_port = 0;
    s.claimed = 0;
    s.relay_port = 0;
    s.relay_claimed = 0;
    s.scope_sprite = 0;
    s.scope_baby = 0;
    s.scope_id = 0;
    s.actor_rows = RowRange{0, -1};
    s.draw_port = drawport;
    s.photo_in_progress = 1;
    s.in_draw = 1;
    clear_pending();
}

// The game's routine for a camera call the module leaves alone.
uint32_t pass(uint32_t camera, uint32_t a1, uint32_t rect, uint32_t background) {
    return orig_photo_draw(camera, a1, rect, background);
}

SpriteDrawRoutine sprite_draw_of(uint32_t methods) {
    // The replaced instruction read this entry itself; reading it the same way keeps what
    // the game would do with the table it loaded.
    return reinterpret_cast<SpriteDrawRoutine>(
        *reinterpret_cast<const uint32_t *>(uintptr_t(methods + sprite_draw_offset)));
}

// Steps of a handled camera call from the private planes on: the game's routine runs with
// them, the render state comes back exactly, and the 24-bit photo replaces the game's.
uint32_t photo_with_private_planes(uint32_t camera, uint32_t a1, uint32_t rect,
                                   uint32_t background, uint32_t drawport) {
    PhotoState &p = photo_state;
    RenderState &s = render_state;
    uint8_t *planes = static_cast<uint8_t *>(
        os.virtual_alloc(nullptr, camera_planes_size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (planes == nullptr) {
        ++p.photo_rejects;
        ++p.photo_copy_reject;
        photo_unlock();
        flushlog("Camera ownership allocation failed");
        return pass(camera, a1, rect, background);
    }

    const SavedRender saved = save_render();
    install_private(planes, drawport);
    const uint32_t handle = pass(camera, a1, rect, background);
    // A bound private surface set up its two planes over the camera drawport's pixels.
    if (s.stage_port != 0)
        p.photo_fresh_pages +=
            2 * photo_pages(uint64_t(s.layout.width) * uint64_t(s.layout.height));
    s.photo_in_progress = 0;
    s.in_draw = 0;
    clear_pending();
    restore_render(saved);
    ClothingState &c = clothing_state;
    c.cloth_touched = 0;
    c.cloth_active = 0;
    c.cloth_frame = 0;
    // A bridge paint made during the camera call tied an underlay to the private planes.
    release_underlays_in(planes, camera_planes_size);
    os.virtual_free(planes, 0, MEM_RELEASE);

    const uint32_t result = photo_publish(handle);
    photo_clear();
    photo_unlock();
    if (result == handle) {
        flushlog("Native camera returned original image");
    } else {
        trace_photo();
        flushlog("Native camera returned custom 24-bit RGB");
    }
    return result;
}

}  // namespace

void photo_unlock() { __atomic_store_n(&photo_state.photo_gate, 0, __ATOMIC_SEQ_CST); }

uint32_t __thiscall photo_draw(uint32_t camera, uint32_t a1, uint32_t rect, uint32_t background) {
    PhotoState &p = photo_state;
    RenderState &s = render_state;
    if (!patch_state.active || !main_thread()) return pass(camera, a1, rect, background);
    // A camera call made from inside another ends here too, since install_private sets in_draw. It
    // therefore never reaches the gate its outer call holds.
    if (s.in_draw || s.in_present) {
        ++p.photo_draw_bypasses;
        return pass(camera, a1, rect, background);
    }
    ++p.photo_calls;
    // The exchange returns the previous value: 0 means this call has just taken the gate, 1 that
    // another call holds it.
    if (__atomic_exchange_n(&p.photo_gate, 1, __ATOMIC_SEQ_CST) == 1) {
        __atomic_add_fetch(&p.photo_lock_busy, 1, __ATOMIC_SEQ_CST);
        return pass(camera, a1, rect, background);   // the gate stays with its holder
    }

    // Drops copies left by an earlier call, so photo_publish cannot match a stale handle.
    photo_clear();
    uint8_t background_photo = 0;
    GameRect shot;
    uint32_t drawport = 0;
    // The rectangle's contents are not used here; reading it only shows that it is readable. A
    // drawport of 0 is refused as well.
    if (!safe(background, &background_photo, 1) || !safe(rect, &shot, sizeof shot) ||
        !safe(camera + camera_port_offset, &drawport, sizeof drawport) || drawport == 0) {
        ++p.photo_rejects;
        photo_unlock();
        flushlog("Camera arguments rejected; original photo retained");
        return pass(camera, a1, rect, background);
    }
    if (background_photo != 0) {
        ++p.photo_bg_skips;
        // The gate can open before the game's routine runs because this path uses neither the
        // private planes nor the photo copies.
        photo_unlock();
        const uint32_t handle = pass(camera, a1, rect, background);
        flushlog("Background photo uses original path (21E)");
        return handle;
    }
    return photo_with_private_planes(camera, a1, rect, background, drawport);
}

int __attribute__((fastcall)) photo_sprite(uint32_t sprite, uint32_t methods, uint32_t a1,
                                           uint32_t a2, uint32_t drawport, uint32_t a4) {
    PhotoState &p = photo_state;
    RenderState &s = render_state;
    const SpriteDrawRoutine draw_sprite = sprite_draw_of(methods);
    if (!patch_state.active || !s.photo_in_progress || !main_thread() ||
        drawport != s.draw_port || s.scope_baby != 0 || s.nested_busy)
        return draw_sprite(sprite, a1, a2, drawport, a4);

    // The method table is the sprite object's first word, the stage draw's toy key.
    const uint8_t id = uint8_t(resolve_toy(methods));
    if (id == 0) {
        const int result = draw_sprite(sprite, a1, a2, drawport, a4);
        reconcile_unrelated(drawport);
        return result;
    }
    ++p.photo_toy_calls;
    PortLayout before_layout;
    if (!view(drawport, &before_layout, s.before)) {
        ++p.photo_toy_rejects;
        const int result = draw_sprite(sprite, a1, a2, drawport, a4);
        reconcile_unrelated(drawport);
        return result;
    }

    // The drawport becomes the surface before the toy draws, so that the copy hooks give
    // every pixel the toy writes its palette, an unchanged one too.
    if (drawport != s.stage_port || !same(&s.layout, &before_layout))
        adopt_surface(drawport, before_layout, s.before);
    const int32_t outer_seen = s.nested_seen, outer_captured = s.baby_captured;
    const uint32_t outer_sprite = s.scope_sprite;
    const uint8_t outer_id = s.draw_id;
    s.nested_seen = 0;
    s.baby_captured = 0;
    s.scope_sprite = sprite;
    s.draw_id = id;
    const int result = draw_sprite(sprite, a1, a2, drawport, a4);
    s.draw_id = outer_id;
    s.scope_sprite = outer_sprite;
    const int32_t baby_inside = s.nested_seen, captured_inside = s.baby_captured;
    s.nested_seen = outer_seen || baby_inside;
    s.baby_captured = outer_captured || captured_inside;
    if (baby_inside) {
        // A baby the toy carries was captured with its own palette; the toy's pixels took
        // the toy's as the copy hooks saw them written, and what the toy drew after the baby
        // is the toy's too.
        if (captured_inside ? capture_since_record(drawport, id)
                            : capture_draw(drawport, before_layout, id)) {
            ++p.photo_toy_captures;
        } else {
            ++p.photo_toy_rejects;
            if (drawport == s.stage_port) reset();
        }
        reconcile_unrelated(drawport);
        return result;
    }
    if (!capture_draw(drawport, before_layout, id)) {
        // A capture into the current surface may have updated part of it.
        ++p.photo_toy_rejects;
        if (drawport == s.stage_port) reset();
        reconcile_unrelated(drawport);
        return result;
    }
    ++p.photo_toy_captures;
    return result;
}

uint32_t __thiscall photo_make(uint32_t drawport, uint32_t crop) {
    PhotoState &p = photo_state;
    const MakeDibRoutine make_dib =
        reinterpret_cast<MakeDibRoutine>(uintptr_t(photo_make_patch.expected));
    if (!render_state.photo_in_progress || !main_thread()) return make_dib(drawport, crop);
    ++p.photo_make_calls;
    GameRect copied;
    // install_private set stage_port to 0, so a match with a real drawport means a surface was set
    // up for it during this camera call. The crop is copied before the game's routine runs, and
    // photo_prepare must run here, while render_state still points at the private planes.
    if (drawport == render_state.stage_port && safe(crop, &copied, sizeof copied)) {
        reconcile_unrelated(drawport);
        const uint32_t handle = make_dib(drawport, crop);
        photo_prepare(handle, &copied);
        return handle;
    }
    // A photo prepared from an earlier DIB stays in place; photo_publish compares handles and
    // contents before using it.
    ++p.photo_make_misses;
    return make_dib(drawport, crop);
}
