#include "render/baby_draw_hook.h"

#include <windows.h>

#include <cstring>

#include "chair/chair_passes.h"
#include "chair/chair_state.h"
#include "clothing/clothing_scope.h"
#include "clothing/clothing_state.h"
#include "entry/entry_state.h"
#include "entry/trace_log.h"
#include "outline/outline_hooks.h"
#include "palettes/baby_names.h"
#include "palettes/identity_state.h"
#include "patching/guarded_read_win32.h"
#include "patching/page_checks.h"
#include "patching/patch_state.h"
#include "render/native_actor_capture.h"
#include "render/port_layout.h"
#include "render/render_state.h"
#include "render/working_surface.h"

BabyDrawRoutine orig_baby;

namespace {

constexpr uint32_t tagged_name_start = 8;   // the tagged name follows the 0x01 at offset 7
constexpr uint32_t name_capacity = 80;
// Window positions of the two field-matching passes, in the order they are tried.
constexpr uint32_t first_pass[] = {8};
constexpr uint32_t nearby_pass[] = {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15, 16};

enum PassResult { pass_none, pass_found, pass_ambiguous };

uint32_t registry_entries() {
    return identity_state.registry_count < registry_capacity ? identity_state.registry_count
                                                             : registry_capacity;
}

// One field-matching pass: for each position in order, each registry entry in order. The
// first entry that matches is the candidate; a match of any other entry in the same pass
// makes the result ambiguous.
template <size_t count>
PassResult match_pass(const uint8_t *window, uint32_t n, const uint32_t (&positions)[count],
                      const RegistryEntry **found) {
    const RegistryEntry *candidate = nullptr;
    const uint32_t entries = registry_entries();
    for (uint32_t position : positions) {
        for (uint32_t i = 0; i < entries; ++i) {
            const RegistryEntry &entry = identity_state.registry[i];
            if (!wg17_field_matches(window, n, position, entry.name)) continue;
            if (candidate == nullptr) candidate = &entry;
            else if (candidate != &entry) return pass_ambiguous;
        }
    }
    *found = candidate;
    return candidate ? pass_found : pass_none;
}

const RegistryEntry *find_tagged(const char *name) {
    const uint32_t entries = registry_entries();
    for (uint32_t i = 0; i < entries; ++i)
        if (wg17_name_equal(identity_state.registry[i].name, name))
            return &identity_state.registry[i];
    return nullptr;
}

void list_unknown(uint32_t self, const uint8_t *window, uint32_t n) {
    RenderState &s = render_state;
    if (s.unknown_count >= unknown_capacity) return;
    for (uint32_t i = 0; i < s.unknown_count; ++i)
        if (s.unknown[i].object == self) return;
    UnknownBaby &entry = s.unknown[s.unknown_count];
    entry.object = self;
    std::memset(entry.window, 0, sizeof entry.window);
    std::memcpy(entry.window, window, n);
    entry.length = int32_t(n);
    ++s.unknown_count;
}

// Opens the per-draw scopes of the clothing, high-chair and outline passes for a baby
// draw into the drawport of `before_layout`.
void open_pass_scopes(const PortLayout &before_layout) {
    open_cloth_scope(before_layout);
    if (patch_state.clothes_ready) clothing_state.cloth_active = 0;
    open_chair_scope(before_layout);
    open_outline_scope(before_layout);
}

// Takes the after-snapshot and attributes what the game drew; the surface is re-initialised
// first when the baby was drawn into another drawport or geometry.
void capture_baby(uint32_t drawport, const PortLayout &before_layout, int direct) {
    RenderState &s = render_state;
    if (!capture_draw(drawport, before_layout, s.scope_id)) {
        if (direct) ++s.direct_baby_reject;
        else ++s.nested_baby_snapshot_reject;
        if (drawport == s.stage_port) reset();
        return;
    }

    // The refining passes, in this order, each only when its own scope recorded something
    // in this draw: the clothing merge, the outline filter, the two high-chair passes.
    merge_clothing(s.layout);
    filter_outline(s.layout);
    run_chair_passes(s.layout);

    if (direct) ++s.direct_baby_captures;
    else ++s.nested_baby_captures;
    ++s.actors;
    s.baby_captured = 1;
}

}  // namespace

uint32_t read_name_window(uint32_t self, uint8_t *window) {
    const uint32_t at = self + name_window_offset;
    if (safe(at, window, name_window_size)) return name_window_size;
    uint32_t n = 0;
    while (n < name_window_size && safe(at + n, window + n, 1)) ++n;
    return n;
}

uint8_t identify_baby(uint32_t self, const uint8_t *window, uint32_t n) {
    RenderState &s = render_state;
    const RegistryEntry *found = nullptr;
    char name[name_capacity];
    if (wg17_tagged_name(window, n, tagged_name_start, name, name_capacity)) {
        found = find_tagged(name);
        if (found) ++s.exact_matches;
    } else {
        const PassResult first = match_pass(window, n, first_pass, &found);
        if (first == pass_found) ++s.exact_matches;
        else if (first == pass_none && match_pass(window, n, nearby_pass, &found) == pass_found)
            ++s.nearby_matches;
    }
    if (found == nullptr) {
        ++s.name_fail;
        list_unknown(self, window, n);
        return 0;
    }
    return found->ambiguous ? 0 : found->palette_id;
}

int __thiscall baby(uint32_t self, uint32_t a1, uint32_t a2, uint32_t drawport, uint32_t a4) {
    RenderState &s = render_state;
    if (!patch_state.active || GetCurrentThreadId() != entry_state.thread_id)
        return orig_baby(self, a1, a2, drawport, a4);
    ++s.baby_calls;
    if (!s.in_draw) return orig_baby(self, a1, a2, drawport, a4);
    const PageCheckScope page_checks;

    const int direct = self == s.scope_sprite;
    if (direct) {
        ++s.scope_matches;
        s.direct_seen = 1;
    }
    if (s.nested_busy || s.scope_baby != 0) {
        // Drawn inside another baby's capture: its pixels belong to that baby.
        if (!direct) ++s.scope_misses;
        return orig_baby(self, a1, a2, drawport, a4);
    }
    if (!direct) {
        ++s.scope_misses;
        ++s.nested_baby_calls;
    }
    s.nested_seen = 1;
    if (drawport == 0 || drawport != s.draw_port) {
        if (direct) ++s.direct_baby_reject;
        else ++s.nested_baby_port_reject;
        return orig_baby(self, a1, a2, drawport, a4);
    }
    PortLayout before_layout;
    if (!view(drawport, &before_layout, s.before)) {
        if (direct) ++s.direct_baby_reject;
        else ++s.nested_baby_snapshot_reject;
        return orig_baby(self, a1, a2, drawport, a4);
    }

    const uint8_t outer_id = s.scope_id;
    const uint32_t outer_baby = s.scope_baby;
    s.nested_busy = 1;
    s.scope_baby = self;
    uint8_t window[name_window_size];
    const uint32_t n = read_name_window(self, window);
    s.scope_id = identify_baby(self, window, n);
    open_pass_scopes(before_layout);

    const int result = orig_baby(self, a1, a2, drawport, a4);
    clothing_state.cloth_frame = 0;

    capture_baby(drawport, before_layout, direct);

    s.scope_baby = outer_baby;
    s.scope_id = outer_id;
    clothing_state.cloth_touched = 0;
    clothing_state.cloth_active = 0;
    s.nested_busy = 0;
    close_chair_scope();
    if (chair_state.chair_calls != 0 && chair_state.chair_log_written == 0) {
        chair_state.chair_log_written = 1;
        flushlog("First high chair baby capture completed");
    }
    return result;
}
